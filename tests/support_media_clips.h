#pragma once
// Short sound clips made at test time with Debian's sox and lame (installed
// by scripts/install-deps), and the outside tools tests run to completion.

#include <sys/wait.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support_child_process.h"

namespace corvane::testing {

// Runs a program to its end; its exit code, or -1 when it could not run.
inline int RunTool(const std::vector<std::string>& words, const std::string& log_file = "/dev/null") {
  const pid_t child = SpawnTiedChild(words, ChildStreams::ToLog(log_file));
  if (child <= 0) return -1;
  int status = 0;
  if (waitpid(child, &status, 0) != child) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A mono sine of `seconds` (a short tone at 8 kHz keeps files small).
inline bool MakeWavClip(const std::filesystem::path& file, double seconds, int hertz = 440) {
  return RunTool({"/usr/bin/sox", "-n", "-r", "8000", "-c", "1", file.string(), "synth", std::to_string(seconds), "sine",
                  std::to_string(hertz)}) == 0;
}

// The same tone as MP3.
inline bool MakeMp3Clip(const std::filesystem::path& file, double seconds) {
  const std::filesystem::path wav = file.string() + ".wav";
  const bool made = MakeWavClip(wav, seconds) && RunTool({"/usr/bin/lame", "--quiet", "-b", "32", wav.string(),
                                                            file.string()}) == 0;
  std::filesystem::remove(wav);
  return made;
}

// A stereo tone at 320 kbit/s: 40 KB of file for every second played.
inline bool MakeDenseMp3Clip(const std::filesystem::path& file, double seconds) {
  const std::filesystem::path wav = file.string() + ".wav";
  const bool made = RunTool({"/usr/bin/sox", "-n", "-r", "44100", "-c", "2", wav.string(), "synth",
                             std::to_string(seconds), "sine", "440"}) == 0 &&
                    RunTool({"/usr/bin/lame", "--quiet", "--cbr", "-b", "320", wav.string(), file.string()}) == 0;
  std::filesystem::remove(wav);
  return made;
}

}  // namespace corvane::testing
