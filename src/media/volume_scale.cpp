/*
 * Converts volumes between the stored value of each role, the engine's 0..100 scale and the
 * slider's thumb position.
 */
#include "media/volume_scale.h"

namespace corvane::media {

int ConvertStoredVolume(int stored, BackendRole from, BackendRole to) {
  if (from == to) return stored;
  // The integer division drops the last digit: a file volume of 705 becomes 70, then 700 on the
  // way back.
  return to == BackendRole::kStreaming ? stored / 10 : stored * 10;
}

int EngineVolume(int stored, BackendRole role) {
  return role == BackendRole::kFile ? stored / 10 : stored;
}

int VolumeThumbLeft(int stored, BackendRole role) {
  // Full volume in either role maps to 65: 1000 * 65 / 1000 and 100 * 65 / 100.
  return role == BackendRole::kFile ? stored * kVolumeThumbRange / 1000 : stored * kVolumeThumbRange / 100;
}

int VolumeFromThumb(int left, BackendRole role) {
  return role == BackendRole::kFile ? left * 1000 / kVolumeThumbRange : (left - kVolumeThumbMin) * 100 / kVolumeThumbRange;
}

}  // namespace corvane::media
