// Symbol visibility of the library's public classes.
#pragma once

#define TAVO_API __attribute__((visibility("default")))
