// Everything the camera image library offers.
#pragma once

#include "TavoCamImgTypes.h"
#include "IBuffer.h"
#include "Buffer.h"
#include "BufferShell.h"
#include "SmartPoint.h"
#include "Bitmap.h"
#include "Log.h"
#include "TimeUtils.h"
#include "FileReader.h"
#include "FileWriter.h"
#include "IImageDecoder.h"
#include "IImageEncoder.h"
#include "ImageDecoderJPEG.h"
#include "ImageEncoderJPEG.h"
#include "YUVutils.h"
#include "BrightnessTuner.h"
