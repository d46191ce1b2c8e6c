#pragma once
// ID3 version 1 tags: the 128-byte block at the end of an MPEG audio file,
// beginning with "TAG". Texts are GBK in the file and UTF-8 here.
//
// Layout (offset, size): "TAG" 0/3, title 3/30, artist 33/30, album 63/30,
// year 93/4, comment 97/29, track 126/1, genre 127/1.

#include <filesystem>
#include <string>

namespace corvane::media {

struct Id3v1Tag {
  std::string title;
  std::string artist;
  std::string album;
  std::string year;
  std::string comment;
  int track = 0;
  int genre = 0;

  bool operator==(const Id3v1Tag&) const = default;
};

// ReadId3v1: the tag of a file longer than 128 bytes whose last 128 bytes
// begin with "TAG"; texts end at their first zero byte and are trimmed. No
// tag, a short file or any read error gives empty texts and zeros.
Id3v1Tag ReadId3v1(const std::filesystem::path& file);

// WriteId3v1: builds a fresh block (texts trimmed and cut to their field on
// whole characters, zero-filled; track and genre as one byte each) and
// overwrites the file's tag, or appends the block when the file has none.
// False for a missing file, one of 128 bytes or less, or a write error.
bool WriteId3v1(const std::filesystem::path& file, const Id3v1Tag& tag);

}  // namespace corvane::media
