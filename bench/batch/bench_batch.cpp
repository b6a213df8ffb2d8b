// Renders a folder of short files with `tavl render DIR --out-dir OUT -j N` and prints the files
// per second for each N, and each as a ratio to one worker measured in the same run (absolute
// times on shared machines drift; the ratio is the figure to compare).
//
//   bench_batch [FILES] [SECONDS_PER_FILE]      (default 1000 files of 0.25 s, stereo 16-bit)
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

void writeFile(const std::string& path, int frames, unsigned seed) {
  SF_INFO info{};
  info.samplerate = 44100;
  info.channels = 2;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  if (!f) {
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    std::exit(1);
  }
  std::vector<float> samples((size_t)frames * 2);
  uint32_t noise = seed * 2654435761u + 1;
  for (int i = 0; i < frames; ++i) {
    noise = noise * 1664525u + 1013904223u;
    const float hiss = (float)((noise >> 8) / 8388608.0 - 1.0) * 0.05f;
    const float tone = 0.4f * std::sin(0.06f * (float)i * (1.0f + (float)(seed % 7)));
    samples[(size_t)i * 2] = tone + hiss;
    samples[(size_t)i * 2 + 1] = tone - hiss;
  }
  sf_writef_float(f, samples.data(), frames);
  sf_close(f);
}

// Each run writes into a new folder: renaming over existing files makes ext4 flush them first,
// which would time the disk rather than tavl.
double run(const std::string& in, const std::string& out, int jobs) {
  std::system(("rm -rf '" + out + "'").c_str());
  const std::string command = std::string("'") + TAVL_EXE + "' render '" + in + "' --out-dir '" + out + "' -j " +
                              std::to_string(jobs) + " --plugin '" + TAV_PLUGIN_PATH + "' >/dev/null";
  const auto start = std::chrono::steady_clock::now();
  const int status = std::system(command.c_str());
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (status != 0) {
    std::fprintf(stderr, "tavl failed (%d): %s\n", status, command.c_str());
    std::exit(1);
  }
  return seconds;
}

}  // namespace

int main(int argc, char** argv) {
  const int files = argc > 1 ? std::atoi(argv[1]) : 1000;
  const double length = argc > 2 ? std::atof(argv[2]) : 0.25;
  char pattern[] = "/tmp/tavl-bench-XXXXXX";
  const std::string root = mkdtemp(pattern);
  const std::string in = root + "/in", out = root + "/out";
  mkdir(in.c_str(), 0755);
  for (int i = 0; i < files; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "/%04d.wav", i);
    writeFile(in + name, (int)(length * 44100), (unsigned)i);
  }
  const int cores = (int)std::max(1u, std::thread::hardware_concurrency());
  std::vector<int> counts = {1};
  for (int j = 2; j < cores; j *= 2) counts.push_back(j);
  if (cores > 1) counts.push_back(cores);

  std::printf("%d files of %.2f s (stereo, 16-bit, 44.1 kHz), %d cores\n", files, length, cores);
  std::printf("%6s %10s %12s %10s\n", "-j", "seconds", "files/s", "vs -j 1");
  double single = 0;
  for (int jobs : counts) {
    run(in, out, jobs);  // warm the page cache
    const double seconds = run(in, out, jobs);
    if (jobs == 1) single = seconds;
    std::printf("%6d %10.3f %12.1f %9.2fx\n", jobs, seconds, files / seconds, single / seconds);
  }
  std::system(("rm -rf '" + root + "'").c_str());
  return 0;
}
