#pragma once
// A layer over SQLite's default VFS for the local database: reads that go on
// where the last one ended are served from one larger read of the file, so a
// pass over a table costs one system call per 64 KiB instead of one per page.
// The file's bytes are not changed; everything but reads is passed through,
// and a write, a truncation or any change of lock drops what was read ahead.
//
// Threads: registered once, from any thread; each open file belongs to one
// connection, which its owner serialises (ClientDatabase's lock).

namespace corvane::share {

// The VFS name to open a database with; registers the layer on first use.
// nullptr (the default VFS) when it could not be registered.
const char* ReadAheadVfsName();

}  // namespace corvane::share
