#pragma once
// The player's two back-end roles and their volume scales. One engine plays
// both; the role keeps the scale its settings and slider arithmetic were made
// for: the file role 0..1000, the streaming role 0..100.

namespace corvane::media {

enum class BackendRole {
  kFile,       // local files other than RealMedia; volume 0..1000
  kStreaming,  // RealMedia, partial downloads and radio; volume 0..100
};

constexpr int kVolumeThumbMin = 5;
constexpr int kVolumeThumbMax = 65;
constexpr int kVolumeThumbRange = 65;

// The stored volume when the role changes: divided by 10 into the streaming
// role, multiplied by 10 back into the file role, unchanged otherwise.
int ConvertStoredVolume(int stored, BackendRole from, BackendRole to);
// The engine's 0..100 volume for a stored volume in the role's scale.
int EngineVolume(int stored, BackendRole role);
// The slider thumb's left edge for a stored volume (unmute and start of play).
int VolumeThumbLeft(int stored, BackendRole role);
// The stored volume a thumb at `left` (already clamped to 5..65) sets.
int VolumeFromThumb(int left, BackendRole role);

}  // namespace corvane::media
