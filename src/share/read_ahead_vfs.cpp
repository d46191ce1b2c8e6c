/*
 * Registers a SQLite VFS that wraps the default one: each file SQLite allocates holds a LayerFile
 * followed directly by the base VFS's own file, and every method forwards to that inner file. Only
 * reads of the main database differ. A read that continues where the last one ended loads up to 64
 * KiB in one base read, and later reads falling inside that window are copied from memory. Writes,
 * truncation, lock changes and shared-memory locks drop the window because the file may have
 * changed. Registration runs once, on the first call to ReadAheadVfsName.
 */
#include "share/read_ahead_vfs.h"

#include <algorithm>
#include <cstring>

#include "share/sqlcipher_names.h"

namespace corvane::share {
namespace {

constexpr int kWindow = 64 * 1024;  // bytes read at once on a sequential read
constexpr const char* kVfsName = "corvane-read-ahead";

// Copy of the default VFS taken by Register; Open and every VFS-level function forward through it.
sqlite3_vfs g_base;  // the default VFS, copied at registration
sqlite3_vfs g_layer;

// Our file as SQLite allocates it (no constructor runs): the base file of
// the default VFS follows right behind it.
struct LayerFile {
  // Must stay the first member so that the sqlite3_file pointer SQLite passes can be cast to
  // LayerFile in Layer.
  sqlite3_file file;
  // Points just past this struct, into the same allocation, which Register sized through szOsFile.
  sqlite3_file* real;
  bool main_db;              // reads ahead; journals and others do not
  char* window;              // kWindow bytes once a read went ahead, else nullptr
  sqlite3_int64 window_at;   // file offset of window[0]
  int window_size;           // bytes of the window that are valid (0: none)
  // -1 after Open and Write, so the next read is never taken as sequential.
  sqlite3_int64 next_read;   // where the last read ended
};

LayerFile* Layer(sqlite3_file* file) { return reinterpret_cast<LayerFile*>(file); }
sqlite3_file* Real(sqlite3_file* file) { return Layer(file)->real; }
// Keeps the buffer allocated and only marks its contents invalid.
void Drop(sqlite3_file* file) { Layer(file)->window_size = 0; }

int Close(sqlite3_file* file) {
  LayerFile* layer = Layer(file);
  // The inner file is closed only if its open set methods; the window is freed either way, and
  // sqlite3_free accepts a null pointer.
  const int rc = layer->real->pMethods ? layer->real->pMethods->xClose(layer->real) : SQLITE_OK;
  sqlite3_free(layer->window);
  layer->window = nullptr;
  layer->window_size = 0;
  return rc;
}

int Read(sqlite3_file* file, void* out, int amount, sqlite3_int64 offset) {
  LayerFile* layer = Layer(file);
  sqlite3_file* real = layer->real;
  // Compared before next_read moves, so sequential means this read starts where the previous one
  // ended.
  const bool sequential = offset == layer->next_read;
  layer->next_read = offset + amount;
  if (layer->main_db && amount > 0) {
    // Served from memory only when the whole read lies inside the window: a window at 4096 holding
    // 65536 bytes serves 4096 bytes at 65536, which end at 69632.
    if (layer->window_size > 0 && offset >= layer->window_at &&
        offset + amount <= layer->window_at + layer->window_size) {
      std::memcpy(out, layer->window + (offset - layer->window_at), static_cast<std::size_t>(amount));
      return SQLITE_OK;
    }
    sqlite3_int64 size = 0;
    // The read goes ahead only when it is sequential, smaller than the window and wholly inside
    // the file; reads past the end go straight to the base file, which handles short reads.
    if (sequential && amount < kWindow &&
        real->pMethods->xFileSize(real, &size) == SQLITE_OK && offset + amount <= size) {
      // Allocated on first use and kept until Close; if allocation fails, the read falls through
      // to a direct read.
      if (!layer->window) layer->window = static_cast<char*>(sqlite3_malloc(kWindow));
      if (layer->window) {
        // Clipped at the end of the file: with size 100000 and offset 61440 the window holds 38560
        // bytes.
        const int length = static_cast<int>(std::min<sqlite3_int64>(kWindow, size - offset));
        // Invalidated before the base read, so a failed read leaves no window and the read is
        // retried directly.
        layer->window_size = 0;
        if (real->pMethods->xRead(real, layer->window, length, offset) == SQLITE_OK) {
          layer->window_at = offset;
          layer->window_size = length;
          std::memcpy(out, layer->window, static_cast<std::size_t>(amount));
          return SQLITE_OK;
        }
      }
    }
  }
  // Journals, non-sequential reads, reads not covered by the window and failed window loads all
  // read from the base file directly.
  return real->pMethods->xRead(real, out, amount, offset);
}

int Write(sqlite3_file* file, const void* data, int amount, sqlite3_int64 offset) {
  Drop(file);
  // A write both drops the window and breaks the run of sequential reads.
  Layer(file)->next_read = -1;
  return Real(file)->pMethods->xWrite(Real(file), data, amount, offset);
}

int Truncate(sqlite3_file* file, sqlite3_int64 size) {
  Drop(file);
  return Real(file)->pMethods->xTruncate(Real(file), size);
}

int Sync(sqlite3_file* file, int flags) { return Real(file)->pMethods->xSync(Real(file), flags); }

int FileSize(sqlite3_file* file, sqlite3_int64* size) {
  return Real(file)->pMethods->xFileSize(Real(file), size);
}

// Another connection may change the file whenever this one holds no lock.
int Lock(sqlite3_file* file, int level) {
  Drop(file);
  return Real(file)->pMethods->xLock(Real(file), level);
}

// Dropping the window when lowering the lock as well leaves no cached bytes that another
// connection could make outdated.
int Unlock(sqlite3_file* file, int level) {
  Drop(file);
  return Real(file)->pMethods->xUnlock(Real(file), level);
}

int CheckReservedLock(sqlite3_file* file, int* out) {
  return Real(file)->pMethods->xCheckReservedLock(Real(file), out);
}

int FileControl(sqlite3_file* file, int op, void* arg) {
  return Real(file)->pMethods->xFileControl(Real(file), op, arg);
}

int SectorSize(sqlite3_file* file) { return Real(file)->pMethods->xSectorSize(Real(file)); }

int DeviceCharacteristics(sqlite3_file* file) {
  return Real(file)->pMethods->xDeviceCharacteristics(Real(file));
}

int ShmMap(sqlite3_file* file, int page, int size, int extend, void volatile** out) {
  return Real(file)->pMethods->xShmMap(Real(file), page, size, extend, out);
}

int ShmLock(sqlite3_file* file, int offset, int count, int flags) {
  // Shared-memory locks guard changes by other connections, so the window is dropped here as well.
  Drop(file);
  return Real(file)->pMethods->xShmLock(Real(file), offset, count, flags);
}

void ShmBarrier(sqlite3_file* file) { Real(file)->pMethods->xShmBarrier(Real(file)); }

int ShmUnmap(sqlite3_file* file, int remove) {
  return Real(file)->pMethods->xShmUnmap(Real(file), remove);
}

int Fetch(sqlite3_file* file, sqlite3_int64 offset, int amount, void** out) {
  return Real(file)->pMethods->xFetch(Real(file), offset, amount, out);
}

int Unfetch(sqlite3_file* file, sqlite3_int64 offset, void* data) {
  return Real(file)->pMethods->xUnfetch(Real(file), offset, data);
}

// One table per version of the base file's methods, so SQLite never calls
// a method the base file does not have.
sqlite3_io_methods MethodsOfVersion(int version) {
  sqlite3_io_methods methods{};
  methods.iVersion = version;
  methods.xClose = Close;
  methods.xRead = Read;
  methods.xWrite = Write;
  methods.xTruncate = Truncate;
  methods.xSync = Sync;
  methods.xFileSize = FileSize;
  methods.xLock = Lock;
  methods.xUnlock = Unlock;
  methods.xCheckReservedLock = CheckReservedLock;
  methods.xFileControl = FileControl;
  methods.xSectorSize = SectorSize;
  methods.xDeviceCharacteristics = DeviceCharacteristics;
  if (version >= 2) {
    methods.xShmMap = ShmMap;
    methods.xShmLock = ShmLock;
    methods.xShmBarrier = ShmBarrier;
    methods.xShmUnmap = ShmUnmap;
  }
  if (version >= 3) {
    methods.xFetch = Fetch;
    methods.xUnfetch = Unfetch;
  }
  return methods;
}

// Indexed by version minus 1 in Open.
const sqlite3_io_methods kMethods[] = {MethodsOfVersion(1), MethodsOfVersion(2),
                                       MethodsOfVersion(3)};

int Open(sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* out_flags) {
  LayerFile* layer = Layer(file);
  // SQLite runs no constructor, so zeroing leaves window null and pMethods null until the base
  // open sets its own methods.
  std::memset(layer, 0, sizeof(LayerFile));
  layer->real = reinterpret_cast<sqlite3_file*>(layer + 1);
  layer->main_db = (flags & SQLITE_OPEN_MAIN_DB) != 0;
  layer->next_read = -1;
  const int rc = g_base.xOpen(&g_base, name, layer->real, flags, out_flags);
  const sqlite3_io_methods* real_methods = layer->real->pMethods;
  // Our methods mirror whether the base set its own, even when rc is an error, so SQLite calls
  // Close only when the inner file has methods to close.
  if (real_methods) {
    // A base reporting version 4 gets table 3, and version 0 gets table 1.
    const int version = std::clamp(real_methods->iVersion, 1, 3);
    layer->file.pMethods = &kMethods[version - 1];
  }
  return rc;
}

int Delete(sqlite3_vfs*, const char* name, int sync_dir) { return g_base.xDelete(&g_base, name, sync_dir); }
int Access(sqlite3_vfs*, const char* name, int flags, int* out) {
  return g_base.xAccess(&g_base, name, flags, out);
}
int FullPathname(sqlite3_vfs*, const char* name, int size, char* out) {
  return g_base.xFullPathname(&g_base, name, size, out);
}
void* DlOpen(sqlite3_vfs*, const char* name) { return g_base.xDlOpen(&g_base, name); }
void DlError(sqlite3_vfs*, int size, char* out) { g_base.xDlError(&g_base, size, out); }
void (*DlSym(sqlite3_vfs*, void* handle, const char* symbol))(void) {
  return g_base.xDlSym(&g_base, handle, symbol);
}
void DlClose(sqlite3_vfs*, void* handle) { g_base.xDlClose(&g_base, handle); }
int Randomness(sqlite3_vfs*, int size, char* out) { return g_base.xRandomness(&g_base, size, out); }
int Sleep(sqlite3_vfs*, int micros) { return g_base.xSleep(&g_base, micros); }
int CurrentTime(sqlite3_vfs*, double* out) { return g_base.xCurrentTime(&g_base, out); }
int GetLastError(sqlite3_vfs*, int size, char* out) {
  // The base may lack xGetLastError; 0 is returned then.
  return g_base.xGetLastError ? g_base.xGetLastError(&g_base, size, out) : 0;
}
int CurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* out) {
  return g_base.xCurrentTimeInt64(&g_base, out);
}

bool Register() {
  const sqlite3_vfs* base = sqlite3_vfs_find(nullptr);
  if (!base) return false;
  g_base = *base;
  g_layer = sqlite3_vfs{};
  // Capped at 2 since no version-3 VFS functions are filled in here.
  g_layer.iVersion = std::min(base->iVersion, 2);
  // SQLite allocates this many bytes per file: our struct followed by the base file.
  g_layer.szOsFile = static_cast<int>(sizeof(LayerFile)) + base->szOsFile;
  g_layer.mxPathname = base->mxPathname;
  g_layer.zName = kVfsName;
  g_layer.xOpen = Open;
  g_layer.xDelete = Delete;
  g_layer.xAccess = Access;
  g_layer.xFullPathname = FullPathname;
  // Each dynamic-library function is offered only when the base VFS has it, so a missing one stays
  // null.
  g_layer.xDlOpen = base->xDlOpen ? DlOpen : nullptr;
  g_layer.xDlError = base->xDlError ? DlError : nullptr;
  g_layer.xDlSym = base->xDlSym ? DlSym : nullptr;
  g_layer.xDlClose = base->xDlClose ? DlClose : nullptr;
  g_layer.xRandomness = Randomness;
  g_layer.xSleep = Sleep;
  g_layer.xCurrentTime = CurrentTime;
  g_layer.xGetLastError = GetLastError;
  // Offered only when the base has it, so the layer never forwards to a null pointer.
  if (g_layer.iVersion >= 2) g_layer.xCurrentTimeInt64 = base->xCurrentTimeInt64 ? CurrentTimeInt64 : nullptr;
  // Not made the default: connections use it only when they open by this name.
  return sqlite3_vfs_register(&g_layer, /*makeDflt=*/0) == SQLITE_OK;
}

}  // namespace

const char* ReadAheadVfsName() {
  // The function-local static runs Register once; a failure is remembered, and later calls return
  // nullptr without retrying.
  static const bool registered = Register();
  return registered ? kVfsName : nullptr;
}

}  // namespace corvane::share
