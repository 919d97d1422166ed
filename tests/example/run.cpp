/*
 * Runs a shell command or the beautify program, collects its exit status and output, and prepares
 * the files that such runs read. RunCommand goes through the shell, whereas RunBeautify forks and
 * executes the program itself, so that limits, user and signal handling can be set in between. Its
 * output passes through a log file named after the process id, which lets the parent poll and
 * signal the child without draining a pipe. SaveJpeg encodes pictures with libjpeg, and
 * ExampleFolder gives each test an empty folder that is removed afterwards.
 */
#include "run.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

namespace mirel::support {

namespace fs = std::filesystem;

// A file that cannot be opened yields an empty vector, not a failure, so two missing files compare
// equal.
Bytes ReadBytes(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(file), {});
}

void WriteBytes(const fs::path& path, const Bytes& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

Outcome RunCommand(const std::string& command) {
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  EXPECT_NE(pipe, nullptr) << command;
  if (pipe == nullptr) return {-1, ""};
  std::string output;
  std::array<char, 4096> block;
  while (const size_t count = std::fread(block.data(), 1, block.size(), pipe)) {
    output.append(block.data(), count);
  }
  const int status = pclose(pipe);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

std::string Quoted(const fs::path& path) {
  std::string quoted = "'";
  quoted.append(path.string()).append("'");
  return quoted;
}

Outcome RunBeautify(const std::vector<std::string>& arguments, const RunOptions& options) {
  const fs::path log =
      fs::path(::testing::TempDir()) / ("beautify_output_" + std::to_string(getpid()) + ".txt");
  std::vector<char*> argv = {const_cast<char*>(MIREL_BEAUTIFY)};
  // The pointers borrow from `arguments`, which outlives their use by execv. execv finds the end
  // of the list by the null that follows.
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  const pid_t child = fork();
  if (child == 0) {
    FILE* out = std::freopen(log.c_str(), "w", stdout);
    // Sharing one open file, and so one offset, keeps stdout and stderr from overwriting each
    // other. Failures leave through _exit, which skips the exit handlers and buffers inherited
    // from the test process.
    if (out == nullptr || dup2(fileno(out), STDERR_FILENO) < 0) _exit(127);
    // The program starts with the handling that this process was given, but for these.
    if (options.sent != 0) std::signal(options.sent, SIG_DFL);
    // An ignored signal stays ignored across execv. Coming second, this line wins if both options
    // name the same signal.
    if (options.ignored != 0) std::signal(options.ignored, SIG_IGN);
    const rlimit noCore = {0, 0};  // SIGQUIT would leave one.
    setrlimit(RLIMIT_CORE, &noCore);
    const rlimit addressSpace = {options.addressSpace, options.addressSpace};
    if (options.addressSpace != 0 && setrlimit(RLIMIT_AS, &addressSpace) != 0) _exit(127);
    // The group changes first: once setuid has given up root, setgid would be refused.
    if (options.user != 0 && (setgid(options.user) != 0 || setuid(options.user) != 0)) _exit(127);
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  rusage usage = {};
  // With a signal to send, WNOHANG makes wait4 return 0 while the child runs, and the body polls
  // every 5 ms; otherwise wait4 blocks and the body never runs. Until wait4 reaps the child its
  // pid cannot be reused, so kill cannot hit another process.
  while (wait4(child, &status, options.sent != 0 ? WNOHANG : 0, &usage) == 0) {
    if (options.ready(child)) kill(child, options.sent);
    usleep(5000);
  }
  std::ifstream file(log);
  std::stringstream output;
  output << file.rdbuf();
  fs::remove(log);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output.str(), usage.ru_maxrss};
}

// Four bytes a pixel in the order that libjpeg takes CMYK: the inks of RGB with the most black
// that they allow, each stored inverted as files with the Adobe marker keep them.
namespace {

std::vector<JSAMPLE> InvertedInks(const Picture& picture) {
  std::vector<JSAMPLE> inks;
  inks.reserve(picture.pixels.size() * 4);
  for (const Rgba pixel : picture.pixels) {
    const int most = std::max({pixel.r, pixel.g, pixel.b});
    const auto ink = [&](int channel) {
      // Adding half of `most` rounds to nearest. The pixel 200, 100, 50 has most = 200 and gives
      // 255, 127, 64 with 200 as black. Pure black would divide by zero, so it takes 0, full ink,
      // in all four.
      return most == 0 ? 0 : 255 - (255 * (most - channel) + most / 2) / most;  // Inverted.
    };
    inks.insert(inks.end(), {static_cast<JSAMPLE>(ink(pixel.r)), static_cast<JSAMPLE>(ink(pixel.g)),
                             static_cast<JSAMPLE>(ink(pixel.b)), static_cast<JSAMPLE>(most)});
  }
  return inks;
}

}  // namespace

void SaveJpeg(const Picture& picture, JpegEncoding encoding, const fs::path& path) {
  const bool inks = encoding.colours == JCS_CMYK || encoding.colours == JCS_YCCK;
  FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  jpeg_error_mgr errors;
  jpeg_compress_struct codec = {};
  codec.err = jpeg_std_error(&errors);
  jpeg_create_compress(&codec);
  jpeg_stdio_dest(&codec, file);
  codec.image_width = picture.width;
  codec.image_height = picture.height;
  codec.input_components = 4;
  codec.in_color_space = inks ? JCS_CMYK : JCS_EXT_RGBA;
  jpeg_set_defaults(&codec);
  // The defaults pick a colour space from the input's, so this must come after them, and before
  // the progression, whose scans depend on the components chosen here.
  jpeg_set_colorspace(&codec, encoding.colours);
  if (encoding.progressive) jpeg_simple_progression(&codec);
  jpeg_set_quality(&codec, 95, TRUE);
  jpeg_start_compress(&codec, TRUE);
  if (inks) {
    // The start of a profile of inks, which would give an RGB picture the wrong colours.
    constexpr char kProfile[] = "ICC_PROFILE\0\1\1CMYK";
    // libjpeg accepts extra markers only between jpeg_start_compress and the first scanline.
    jpeg_write_marker(&codec, JPEG_APP0 + 2, reinterpret_cast<const JOCTET*>(kProfile),
                      sizeof kProfile);
  }
  const auto* rgba = reinterpret_cast<const JSAMPLE*>(picture.pixels.data());
  std::vector<JSAMPLE> samples =
      inks ? InvertedInks(picture) : std::vector(rgba, rgba + picture.pixels.size() * 4);
  for (int y = 0; y < picture.height; ++y) {
    JSAMPROW row = &samples[static_cast<size_t>(y) * picture.width * 4];
    jpeg_write_scanlines(&codec, &row, 1);
  }
  jpeg_finish_compress(&codec);
  jpeg_destroy_compress(&codec);
  std::fclose(file);
}

void ExampleFolder::SetUp() {
  // Of this process alone, since other runs of the tests may share the folder for temporary files.
  folder_ = fs::path(::testing::TempDir()) /
            ("beautify_example_" + std::to_string(getpid()) + "_" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
  // A killed run with the same process id may have left its folder behind.
  fs::remove_all(folder_);
  fs::create_directories(folder_);
}

void ExampleFolder::TearDown() { fs::remove_all(folder_); }

std::vector<std::string> ExampleFolder::Files() const {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder_)) {
    names.push_back(entry.path().filename());
  }
  // A directory iterator gives no particular order, so tests could not compare the list without
  // this.
  std::ranges::sort(names);
  return names;
}

}  // namespace mirel::support
