// camimg: puts the camera image library to work on picture files, so its
// behaviour can be tried on one's own pictures before wiring it into an app.
// Every result is also available as JSON (--json); library log lines are shown
// only with -v.
#include <liblog_capture.h>
#include <unistd.h>
#include <CLI/CLI.hpp>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "Commands.h"
#include "TavoCamImgSDK.h"
#include "samples_dir.h"

using namespace camimg;

namespace {

// Stands at file scope because LogSink, a plain callback, reads it; the -v flag sets it while the
// command line is parsed, before the sink is installed.
bool g_verbose = false;

// Every library log line passes here: shown with -v.
void LogSink(int prio, const char* tag, const char* message, void*) {
  const int saved = errno;  // a failed write's errno must reach the tool intact
  if (g_verbose) {
    // Indexed by log priority: 2 is V, 3 D, 4 I, 5 W, 6 E, 7 F and 8 S. Priorities 0 and 1 print
    // as ?, like a number outside the table.
    static const char letters[] = "??VDIWEFS";
    std::fprintf(stderr, "%c/%s: %s\n", prio >= 0 && prio <= 8 ? letters[prio] : '?', tag ? tag : "", message);
  }
  errno = saved;
}

// Help text only: no code here computes from these numbers, so they must be kept in step by hand
// with the rule they describe.
const char kBurstRule[] =
    "How the effective start and the best picture are chosen (the library's rule):\n"
    "  A jump is the first pair of neighbouring pictures whose sharpness changes by at\n"
    "  least half of the earlier one's; the effective start is the picture after it\n"
    "  (#0 when there is no jump).\n"
    "  Ordinary scenes: without a jump, best is the sharpest picture. With one, the\n"
    "  sharpest picture from the jump on is compared with the least sharp one before\n"
    "  it: when that gain is moderate (1.5 to 3 times), best is the sharpest picture\n"
    "  from BEFORE the jump, otherwise the sharpest from the jump on. So a sharper\n"
    "  frame after the start can lose to an earlier one.\n"
    "  Night scenes (--night): first a brightness step of more than 10% between\n"
    "  neighbours; the effective start is the picture after it and best the sharpest\n"
    "  from there on. Without a step, the sharpness jump as above, and best is the\n"
    "  sharpest of the whole burst; with neither, best is the last picture.\n"
    "Sharpness is the sum of the per-cell Laplacian means (2x2 cells, picture scaled\n"
    "to 640 pixels); the contact sheet prints \"#index sharpness\" under each thumbnail.";

// The 20% quoted here repeats the starting value of `threshold` in main; change both together.
const char kMotionRule[] =
    "Degree and threshold:\n"
    "  Each frame is scaled to 640 pixels on its longer side and cut into 5x5 cells;\n"
    "  a cell's score is its count of strong edges (Sobel points). For two\n"
    "  neighbouring frames each cell gets a similarity (100% when the counts match),\n"
    "  and the pair's degree is 100 minus the lowest mean similarity of any 2x2 block\n"
    "  of cells. The series' degree is the highest degree of its pairs. A pair (or\n"
    "  the series) moved when its degree is above the threshold (default 20%).\n"
    "  All frames must have one size.";

// The wait actually used starts from kDefaultQrWaitMs, and the accepted range is set where
// --timeout is declared; the figure in this text follows neither by itself.
const char kQrRule[] =
    "The picture is offered to the library's QR worker as one grey preview frame and\n"
    "searched as the preview is: scaled to 1080 pixels on its longer side, smoothed,\n"
    "thresholded once, and only its LEFT TWO-THIRDS scanned, so a code in the right\n"
    "third is not found. What the worker read (a QR code or a barcode) is printed as\n"
    "SYMBOLOGY:text, control bytes escaped; -o writes the frame it hands back, with\n"
    "the code drawn again as a QR code. The wait ends as soon as the worker's pass\n"
    "ends, at the latest after --timeout (default 5000 ms). camimg scan reads every\n"
    "code in the whole picture.\n"
    "Exit status: 0 a code was read, 4 no code found, 1 an error or no answer within\n"
    "--timeout.";

// What --preview refuses is enforced by the excludes() calls on that flag in main; the one-input
// rule of --draw is checked after parsing.
const char kScanRule[] =
    "Reads every code (QR and barcodes) in the whole picture with the library's code\n"
    "reader, one line per code: SYMBOLOGY:text, with control bytes, backslashes and\n"
    "bytes that are not UTF-8 escaped (\\n, \\\\, \\xHH) so that each code stays on\n"
    "one line; --raw prints the bytes as they are instead, each code followed by a\n"
    "newline. --json lists the codes under results.codes with the input's index,\n"
    "symbol, text (when UTF-8), hex and corners ([x, y] x 4, in the picture's pixels).\n"
    "FILE is a JPEG (- for standard input) or a frame file tavo_<W>x<H>_nv21.yuv or\n"
    "_nv12.yuv, whose luma plane is read where it lies in the file.\n"
    "--thorough (the default) runs every pass of the reader; --fast stops after the\n"
    "first pass that finds something. --draw writes the picture (one input) with\n"
    "each code outlined and numbered in the order printed, from 1.\n"
    "--preview reads the FILEs as successive frames of one camera stream, in the\n"
    "order given, with one reader of the preview effort, which may remember where\n"
    "the last frame's codes were; each frame's codes are printed as above. It takes\n"
    "none of --fast, --thorough, --draw and --quality.\n"
    "Exit status: 0 every picture had a code, 4 any had none, 1 an input could not be\n"
    "read or an output not written, 2 bad command line. With --preview: 0 some frame\n"
    "had a code, 4 no frame had one.";

// Both limits are enforced elsewhere: main refuses --quality for jpeg after parsing, and
// FrameCheck refuses standard input.
const char kJpegRule[] =
    "The library's NV21/NV12 encoder always writes quality 100 with full colour\n"
    "resolution (4:4:4, no chroma subsampling); neither can be changed, so the JPEG\n"
    "is several times larger than a camera's (a 1.3 MB photo comes back as 5.7 MB).\n"
    "The frame size is read from the name, so the frame cannot come from standard\n"
    "input.";

// Footer of the program's own help. CLI11 subcommands take over their parent's footer when they
// are added, so those without a rule text of their own show this one.
const char kHabits[] =
    "FILE may be - to read a JPEG from standard input; -o - writes to standard\n"
    "output (the report then goes to standard error). Exit status: 0 done, 1 an\n"
    "input could not be read or an output not written (with the reason), 2 bad\n"
    "command line, 4 qr or scan found no code.";

// The name a check below refused, for the error's "file".
std::string g_refused;

// A CLI11 check accepts a value by returning an empty string, so only a refusal is remembered and
// an accepted name never ends up as the error's file.
std::string Refused(const std::string& value, std::string why) {
  if (!why.empty()) g_refused = value;
  return why;
}

// Lets - through before the file system is asked, since it means standard input and not a file of
// that name.
std::string InputCheck(std::string& value) {
  if (value == "-") return "";
  return Refused(value, CLI::ExistingFile(value));
}

// Used for nv21's -o, where a folder is expected but - sends the frame to standard output.
std::string FolderOrStdout(std::string& value) {
  if (value == "-") return "";
  return Refused(value, CLI::ExistingDirectory(value));
}

// Has no exception for -, because the samples must lie in a real folder.
std::string FolderCheck(std::string& value) { return Refused(value, CLI::ExistingDirectory(value)); }

// The refusal of - bypasses Refused on purpose of its result: g_refused stays empty, so the JSON
// error names no file. Any other name must exist.
std::string FrameCheck(std::string& value) {
  if (value == "-") return "the frame size comes from its file name; standard input has none";
  return Refused(value, CLI::ExistingFile(value));
}

// Ends a run that got past the command line checks: prints the report, the note and any failure,
// then turns the outcome into the exit status. Standard output is settled twice, once for what the
// command wrote and once for the report.
int Emit(const Outcome& o, bool as_json, bool quiet, bool picture_on_stdout) {
  // The report goes to stdout unless a picture travels there.
  // A picture lost on stdout was reported by its command already.
  std::string reason;
  // Must come before the report is written: a failure found here belongs to the command's own
  // output, which it has already reported, and this flag keeps the message below from being
  // printed a second time.
  const bool reported = !Stdout::Finish(&reason);
  // Sends the text to standard error when standard output carries a picture, since report text
  // mixed into the JPEG or frame bytes would spoil them.
  auto report = [&](const std::string& s) {
    if (picture_on_stdout)
      std::fputs(s.c_str(), stderr);
    else
      Stdout::Put(s);
  };
  // Finding no code is an answer, not a failure: it keeps its own exit status but gets no failure
  // message.
  const bool failed = o.code != kExitOk && o.code != kExitNoCode;
  // -q drops the report and the note only; the failure line further down is printed regardless.
  if (!quiet) {
    if (as_json) {
      report(Dump(Document(o)));
    } else {
      if (!o.text.empty()) report(o.text);
      if (!o.note.empty()) std::fprintf(stderr, "camimg: %s\n", o.note.c_str());
    }
  }
  // Printed with --json as well, so an error shows up both in the document and as a line on
  // standard error.
  if (failed) std::fprintf(stderr, "camimg: %s\n", o.message.empty() ? "failed" : o.message.c_str());
  // Lost output outweighs the command's own status; a -q run wrote nothing.
  if (!Stdout::Finish(&reason)) {
    // Printed only when the loss is new, that is, when the first Finish succeeded and the report
    // itself could not be written.
    if (!reported) std::fprintf(stderr, "camimg: cannot write standard output: %s\n", reason.c_str());
    return kExitFailed;
  }
  return o.code;
}

// `file`: the name the command line was refused for, when it was one.
int UsageError(const std::string& message, const std::string& command, bool as_json, const std::string& file = "") {
  // The same Outcome and Document as for a finished command are used, so a refused command line
  // has the same JSON shape as any other result.
  Outcome o;
  o.command = command;
  Fail(o, message, file);
  // Set after Fail so that the bad-command-line status stands whatever Fail stored.
  o.code = kExitUsage;
  if (as_json) Stdout::Put(Dump(Document(o)));
  std::fprintf(stderr, "camimg: %s\n", message.c_str());
  std::string reason;
  // If the JSON could not be delivered, the caller gets status 1 instead of 2, just as Emit lets
  // lost output outweigh a command's status.
  if (!Stdout::Finish(&reason)) {
    std::fprintf(stderr, "camimg: cannot write standard output: %s\n", reason.c_str());
    return kExitFailed;
  }
  return kExitUsage;
}

}  // namespace

// Declares the options, parses, checks the combinations not covered by the declarations, resolves
// the inputs, runs one subcommand and hands its Outcome to Emit. Every refusal returns through
// UsageError before the log sink is installed and before any input is resolved.
int main(int argc, char** argv) {
  CLI::App app{"camimg: tries the camera image library on picture files"};
  // Demands exactly one subcommand, so just one branch of the chain near the end of main can
  // apply.
  app.require_subcommand(1);
  // Lets the program's own options follow the subcommand, as in `camimg scan a.jpg --json`. It
  // stands before the subcommands are added because they take the setting over from the program.
  app.fallthrough();
  app.set_version_flag("--version", "camimg " TAVOCAMIMGSDK_VERSION_STRING);
  app.footer(kHabits);
  bool as_json = false, quiet = false;
  app.add_flag("--json", as_json, "print results as JSON (errors too, with a line on stderr)");
  app.add_flag("-v,--verbose", g_verbose, "show the library's log lines on stderr");
  app.add_flag("-q,--quiet", quiet, "print nothing but errors");

  // These variables are shared: several subcommands bind their options to the same one. That works
  // because only one subcommand is parsed per run, so only its options write to them.
  std::vector<std::string> files;
  // The samples folder is looked up on every run, before parsing; --samples replaces it. Only a
  // folder given on the command line passes through FolderCheck.
  std::string out, like, samples = DefaultSamplesDir(), sheet, save_best;
  std::string draw;
  bool night = false, nv12 = false, raw = false, fast = false, thorough = false, preview = false;
  // The -1 for target lies outside the 0-255 that --target accepts, so it cannot be mistaken for a
  // value given by the user.
  int threshold = 20, target = -1, timeout_ms = kDefaultQrWaitMs, quality = kDefaultQuality;
  const CLI::Validator input(InputCheck, "FILE|-");
  // Declares the same option, with the same range, for each subcommand that writes a JPEG. The
  // option is returned so that scan can exclude it from --preview.
  auto quality_option = [&](CLI::App* sub) {
    return sub->add_option("--quality", quality, "JPEG quality of what is written (1-100)")
        ->check(CLI::Range(1, 100))
        ->capture_default_str();
  };

  // A required vector option takes one or more names, so a single file is accepted here too.
  auto* sharpest = app.add_subcommand("sharpest", "sharpness of each JPEG and the sharpest one");
  sharpest->add_option("FILE", files, "JPEG files")->required()->check(input);

  // The files keep the order of the command line, which the rule depends on because it compares
  // neighbours.
  auto* burst = app.add_subcommand("burst", "effective start and best picture of a burst (files in shooting order)");
  burst->add_option("FILE", files, "JPEG files")->required()->check(input);
  burst->add_flag("--night", night, "night scene: look for a brightness step first");
  burst->add_option("--sheet", sheet, "write a contact sheet JPEG");
  burst->add_option("--save-best", save_best, "copy the best picture's file to OUT.jpg");
  quality_option(burst);
  burst->footer(kBurstRule);

  auto* motion = app.add_subcommand("motion", "whether the scene moved across the frames, pair by pair");
  motion->add_option("FILE", files, "JPEG frames in order")->required()->check(input);
  motion->add_option("--threshold", threshold, "movement threshold in percent")
      ->check(CLI::Range(0, 100))
      ->capture_default_str();
  motion->footer(kMotionRule);

  // expected(1) holds the shared vector to a single name, which is why inputs[0] can be used below
  // without a check. The other subcommands that use inputs[0] do the same.
  auto* bright = app.add_subcommand("brightness", "average brightness, and its correction");
  bright->add_option("FILE", files, "JPEG file")->required()->expected(1)->check(input);
  auto* target_opt =
      bright->add_option("--target", target, "bring the average to this value")->check(CLI::Range(0, 255));
  // Excludes --target because both name the value to reach; without the exclusion two goals could
  // be given at once.
  bright->add_option("--like", like, "bring the average to that of this JPEG")->check(input)->excludes(target_opt);
  bright->add_option("-o,--output", out, "corrected JPEG (- for standard output)");
  quality_option(bright);

  auto* qr = app.add_subcommand("qr", "read a code in the left two-thirds of the picture, as a preview frame");
  qr->add_option("FILE", files, "JPEG file")->required()->expected(1)->check(input);
  qr->add_option("-o,--output", out, "write the frame handed back once a code was read (- for standard output)");
  qr->add_option("--timeout", timeout_ms, "longest wait for the worker, in milliseconds")
      ->check(CLI::Range(1, 600000))
      ->capture_default_str();
  quality_option(qr);
  qr->footer(kQrRule);

  auto* scan = app.add_subcommand("scan", "read every code in whole pictures (JPEG files or NV21/NV12 frame files)");
  scan->add_option("FILE", files, "JPEG files, or frame files tavo_<W>x<H>_nv21.yuv / _nv12.yuv")
      ->required()
      ->check(input);
  // Has an effect on the text report only; with --json it is switched off when Scan is called.
  scan->add_flag("--raw", raw, "print each code's bytes as they are, one code a line");
  auto* fast_flag = scan->add_flag("--fast", fast, "stop after the first pass that finds a code");
  auto* thorough_flag =
      scan->add_flag("--thorough", thorough, "run every pass and report every code (the default)")->excludes(fast_flag);
  auto* draw_option = scan->add_option(
      "--draw", draw, "write the picture with each code outlined and numbered (one FILE; - for stdout)");
  auto* scan_quality = quality_option(scan);
  // A stream has no one picture to draw, and its effort is its own.
  scan->add_flag("--preview", preview, "read the FILEs as successive frames of one camera stream, in order")
      ->excludes(fast_flag)
      ->excludes(thorough_flag)
      ->excludes(draw_option)
      ->excludes(scan_quality);
  scan->footer(kScanRule);

  auto* nv21 = app.add_subcommand("nv21", "JPEG to an NV21 frame file named tavo_<W>x<H>_nv21.yuv");
  nv21->add_option("FILE", files, "JPEG file")->required()->expected(1)->check(input);
  nv21->add_option("-o,--output", out, "folder for the frame (default: current; - for standard output)")
      ->check(CLI::Validator(FolderOrStdout, "DIR|-"));

  auto* jpeg = app.add_subcommand("jpeg", "NV21 (or NV12) frame file to JPEG; the size comes from the name");
  jpeg->add_option("FRAME", files, "frame file tavo_<W>x<H>_...")
      ->required()
      ->expected(1)
      ->check(CLI::Validator(FrameCheck, "FRAME"));
  jpeg->add_flag("--nv12", nv12, "the frame is NV12 (U before V)");
  // Declared only so that its use can be refused with the reason. Without it CLI11 would report
  // nothing more than an unexpected argument.
  auto* jpeg_quality = jpeg->add_option("--quality", quality, "not settable: the frame encoder writes quality 100");
  jpeg->add_option("-o,--output", out, "JPEG to write (- for standard output)")->required();
  jpeg->footer(kJpegRule);

  auto* demo = app.add_subcommand("demo", "run every subcommand on the bundled samples");
  demo->add_option("--samples", samples, "samples folder")->check(CLI::Validator(FolderCheck, "DIR"));
  demo->add_option("-o,--output", out, "folder for the outputs (default: demo-out)");

  // Known before parsing, so that a refused command line is JSON too.
  const bool json_asked =
      std::any_of(argv + 1, argv + argc, [](const char* a) { return std::strcmp(a, "--json") == 0; });
  // Finds the subcommand's name by hand, because a failed parse may not tell it and the JSON error
  // should still carry it. An empty filter makes CLI11 list every declared subcommand instead of
  // the parsed ones. For `camimg --json scan a.jpg` the result is "scan".
  std::string command;
  for (int i = 1; i < argc && command.empty(); ++i)
    for (const auto* sub : app.get_subcommands({}))
      if (sub->get_name() == argv[i]) command = argv[i];

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // CLI11 reports --help and --version as exceptions too; an exit code of 0 tells them from real
    // errors.
    if (e.get_exit_code() == 0) {  // --help, --version
      // The text is collected in strings and sent through Stdout so that a failed write, to a full
      // disk for instance, is noticed and gives status 1.
      std::ostringstream help, err;
      app.exit(e, help, err);
      Stdout::Put(help.str());
      std::string reason;
      if (!Stdout::Finish(&reason)) {
        std::fprintf(stderr, "camimg: cannot write standard output: %s\n", reason.c_str());
        return kExitFailed;
      }
      return kExitOk;
    }
    // A name refused by a check above is the error's file (the message
    // quotes it).
    const std::string message = e.what();
    // The remembered name is used only when the message contains it, so an error about something
    // else is not pinned on that file.
    const bool named = !g_refused.empty() && message.find(g_refused) != std::string::npos;
    return UsageError(message, command, json_asked, named ? g_refused : "");
  }

  // An App converts to true when it was parsed, and count() tells whether the option was given at
  // all, so even --quality 100 is refused.
  if (*jpeg && jpeg_quality->count() > 0)
    return UsageError("jpeg: the library's frame encoder writes quality 100 only; --quality does not apply", command,
                      as_json);

  // Pictures on standard output: one at most, and never to a terminal.
  std::vector<std::string> to_stdout;
  // Collects each output sent to standard output. `burst --sheet - --save-best -` gives two
  // entries and is refused below, since the two JPEGs would run into one another.
  for (const std::string* o : {&out, &sheet, &save_best, &draw})
    if (*o == "-") to_stdout.push_back(*o);
  // Tested ahead of the general checks because for demo -o is a folder, so the - gets a message
  // that says so.
  if (*demo && out == "-") return UsageError("demo: -o names a folder; it cannot be standard output", command, as_json);
  if (*scan && !draw.empty() && files.size() != 1) return UsageError("scan: --draw takes one FILE", command, as_json);
  if (to_stdout.size() > 1) return UsageError("only one output can go to standard output", command, as_json);
  const bool picture_on_stdout = !to_stdout.empty();
  // Checked before any work is done, so that binary data never reaches a terminal.
  if (picture_on_stdout && isatty(STDOUT_FILENO))
    return UsageError("standard output is a terminal; redirect it to write a picture there", command, as_json);
  // The addition comes before the comparison: `brightness - --like -` counts 1 + 1 = 2 and is
  // refused. A second reader of standard input would find it already used up.
  if (std::count(files.begin(), files.end(), "-") + (like == "-") > 1)
    return UsageError("standard input can be read once; - is given more than once", command, as_json);

  // Installed only now, so refused command lines never touch the library's logging; it is taken
  // out again before the report is printed.
  liblog_set_sink(LogSink, nullptr);

  std::vector<Input> inputs, reference;
  std::string error;
  Outcome o;
  o.command = command;
  // The reference picture is resolved only if --like was given and the inputs succeeded. When
  // either fails no command runs, and the outcome goes straight to Emit.
  if (!ResolveInputs(files, &inputs, &error) || (!like.empty() && !ResolveInputs({like}, &reference, &error))) {
    Fail(o, error, "-");
  } else if (*sharpest) {
    o = Sharpest(inputs);
  } else if (*burst) {
    o = Burst(inputs, night, sheet, save_best, quality);
  } else if (*motion) {
    o = Motion(inputs, threshold);
  } else if (*bright) {
    // A null reference stands for no --like.
    o = Brightness(inputs[0], target, reference.empty() ? nullptr : &reference[0], out, quality);
  } else if (*qr) {
    o = Qr(inputs[0], out, timeout_ms, quality);
  } else if (*scan) {
    // --thorough needs no test of its own: it cannot be combined with --fast or --preview, and it
    // is what remains when neither is given.
    const TavoCamImgSDK::eCodeReaderEffort effort = preview ? TavoCamImgSDK::CodeReader_Preview
                                                    : fast  ? TavoCamImgSDK::CodeReader_Fast
                                                            : TavoCamImgSDK::CodeReader_Thorough;
    // --raw gives way to --json, because raw code bytes would break the document; the JSON carries
    // them as hex instead.
    o = Scan(inputs, effort, raw && !as_json, draw, quality);
  } else if (*nv21) {
    // An empty name means -o was not given, and the frame then goes to the current folder.
    o = Nv21(inputs[0], out.empty() ? "." : out);
  } else if (*jpeg) {
    o = Jpeg(inputs[0], nv12, out);
  } else if (*demo) {
    o = Demo(samples, out.empty() ? "demo-out" : out);
  }

  liblog_set_sink(nullptr, nullptr);
  return Emit(o, as_json, quiet, picture_on_stdout);
}
