// CFL3 reader and writer.
//
// The archive is outside data: every length and offset read from it is checked against the file
// before it is used to seek, allocate or index, so a damaged archive fails to open or a damaged
// member fails to load, and nothing is read past a buffer.
#include "cfl/cfl.h"
#include "cfl/regularfile.h"

#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr char kMagic[4] = {'C', 'F', 'L', '3'};
constexpr char kTrailerMagic[4] = {'3', 'C', 'F', 'L'};
constexpr uint32_t kEntryFixedSize = 14;

uint32_t getLE32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void putLE32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
  p[2] = uint8_t(v >> 16);
  p[3] = uint8_t(v >> 24);
}

bool readBytes(FILE* f, void* buffer, size_t count) {
  return fread(buffer, 1, count, f) == count;
}

bool readLE32(FILE* f, uint32_t& value) {
  uint8_t b[4];
  if (!readBytes(f, b, 4)) return false;
  value = getLE32(b);
  return true;
}

bool writeLE32(FILE* f, uint32_t value) {
  uint8_t b[4];
  putLE32(b, value);
  return fwrite(b, 1, 4, f) == 4;
}

bool seekTo(FILE* f, int64_t position) {
  return position >= 0 && fseeko(f, off_t(position), SEEK_SET) == 0;
}

int64_t fileLength(FILE* f) {
  const off_t here = ftello(f);
  if (here < 0 || fseeko(f, 0, SEEK_END) != 0) return -1;
  const off_t end = ftello(f);
  if (fseeko(f, here, SEEK_SET) != 0) return -1;
  return end;
}

// Reads the record at `position`: its 4-byte length N and N bytes, refusing a length that runs
// past the end of the file.
CFLRecord readRecord(FILE* f, int64_t position) {
  CFLRecord record;
  const int64_t end = fileLength(f);
  uint32_t length = 0;
  if (end < 0 || !seekTo(f, position) || !readLE32(f, length)) return record;
  if (int64_t(length) > end - (position + 4)) return record;
  std::unique_ptr<uint8_t[]> bytes(new uint8_t[length]);
  if (!readBytes(f, bytes.get(), length)) return record;
  record.size = length;
  record.data = std::move(bytes);
  return record;
}

}  // namespace

struct CFL::Source {
  Source* next = nullptr;
  FILE* stream = nullptr;  // the archive's file, open from open/openStream until destruction
  bool byPath = false;     // opened by path (memberStream then hands out a stream of its own)
  std::string path;        // for an archive opened by path
  int64_t start = 0;       // file position of the archive's first byte
  int64_t directory = 0;   // file position of the directory's compression word
  uint32_t directorySize = 0;
};

struct CFL::Entry {
  Entry* next = nullptr;
  std::string name;
  uint32_t word = 0;
  uint32_t size = 0;
  uint32_t offset = 0;
  uint32_t hash = 0;
  Source* source = nullptr;
};

CFL::~CFL() {
  while (m_entries) {
    Entry* e = m_entries;
    m_entries = e->next;
    delete e;
  }
  while (m_sources) {
    Source* s = m_sources;
    m_sources = s->next;
    if (s->stream) fclose(s->stream);
    delete s;
  }
}

uint32_t CFL::nameHash(const char* name, size_t length) {
  // ((h >> 11, arithmetic) + (h << 21)) ^ byte, wrapping in 32 bits.
  uint32_t h = 0;
  for (size_t i = 0; i < length; ++i) {
    const uint32_t shifted = uint32_t(int32_t(h) >> 11) + (h << 21);
    h = shifted ^ uint8_t(name[i]);
  }
  return h;
}

const CFL::Entry* CFL::lookup(const char* name) const {
  if (!name) return nullptr;
  const size_t length = strlen(name);
  const uint32_t h = nameHash(name, length);
  for (const Entry* e = m_entries; e; e = e->next)
    if (e->hash == h && e->name.size() == length && memcmp(e->name.data(), name, length) == 0)
      return e;
  return nullptr;
}

bool CFL::open(const char* path, int64_t offset) {
  m_error.clear();
  if (!path) return m_error = "no file name", false;
  FILE* f = openRegularFile(path);
  if (!f) {
    const int error = errno;
    m_error = regularFileFault(path, error);
    return false;
  }
  return attach(f, path, offset);
}

bool CFL::openStream(FILE* stream) {
  if (!stream) return false;
  const off_t here = ftello(stream);
  if (here < 0) {
    fclose(stream);
    return false;
  }
  return attach(stream, nullptr, here);
}

bool CFL::attach(FILE* f, const char* path, int64_t offset) {
  // Everything up to the merge works on locals, so a failure leaves the instance unchanged.
  // The file is closed on every failure (openStream hands its stream over) and kept open on
  // success: every member is read from this one open file, so replacing or deleting the
  // archive by name later changes nothing for this instance.
  auto failed = [f, this](const char* why) {
    m_error = why;
    fclose(f);
    return false;
  };
  const int64_t end = fileLength(f);
  if (end < 0) return failed("its length cannot be read");

  int64_t start = offset;
  char magic[4];
  if (!(seekTo(f, offset) && readBytes(f, magic, 4) && memcmp(magic, kMagic, 4) == 0)) {
    // Not at the offset: an archive appended to another file is found through its trailer.
    uint32_t length = 0;
    if (end < 8 || !seekTo(f, end - 8) || !readLE32(f, length) || !readBytes(f, magic, 4) ||
        memcmp(magic, kTrailerMagic, 4) != 0)
      return failed(end == 0 ? "the file is empty" : "it is not a CFL3 archive (no \"CFL3\" at its start, no trailer at its end)");
    if (int64_t(length) > end || length < 12) return failed("its trailer gives a length that does not fit the file");
    start = end - length;
    if (!seekTo(f, start) || !readBytes(f, magic, 4) || memcmp(magic, kMagic, 4) != 0)
      return failed("its trailer does not lead to a \"CFL3\" header");
  }

  uint32_t dirOffset = 0, dirSize = 0, dirWord = 0;
  if (!readLE32(f, dirOffset) || !readLE32(f, dirSize)) return failed("its header is cut short");
  const int64_t dirPosition = start + int64_t(dirOffset);
  if (!seekTo(f, dirPosition) || !readLE32(f, dirWord)) return failed("its directory lies outside the file");
  CFLRecord packed = readRecord(f, dirPosition + 4);
  if (!packed) return failed("its directory runs past the end of the file");

  CFLRecord dir = cfl::decodeBlock(packed, dirWord);
  packed = {};
  // A directory that decodes short of its stated size is damaged.
  if (!dir || dir.size < dirSize) return failed("its directory does not decode");

  struct Parsed {
    uint32_t size, offset, word;
    uint32_t nameAt, nameLength;
  };
  std::vector<Parsed> parsed;
  const uint8_t* d = dir.data.get();
  uint32_t pos = 0;
  while (pos < dirSize) {
    if (dirSize - pos < kEntryFixedSize) return failed("its directory is damaged (an entry is cut short)");
    Parsed p;
    p.size = getLE32(d + pos);
    p.offset = getLE32(d + pos + 4);
    p.word = getLE32(d + pos + 8);
    p.nameLength = uint32_t(d[pos + 12]) | uint32_t(d[pos + 13]) << 8;
    p.nameAt = pos + kEntryFixedSize;
    if (dirSize - p.nameAt < p.nameLength) return failed("its directory is damaged (a name runs past its end)");
    parsed.push_back(p);
    pos = p.nameAt + p.nameLength;
  }

  Source* source = new Source;
  source->stream = f;
  source->byPath = path != nullptr;
  if (path) source->path = path;
  source->start = start;
  source->directory = dirPosition;
  source->directorySize = dirSize;
  source->next = m_sources;
  m_sources = source;

  // Later entries (this archive over older ones, and later over earlier within this directory)
  // take over an entry of the same name.
  for (const Parsed& p : parsed) {
    const char* name = reinterpret_cast<const char*>(d + p.nameAt);
    const uint32_t h = nameHash(name, p.nameLength);
    Entry* known = nullptr;
    for (Entry* e = m_entries; e; e = e->next) {
      if (e->hash == h && e->name.size() == p.nameLength &&
          memcmp(e->name.data(), name, p.nameLength) == 0) {
        known = e;
        break;
      }
    }
    if (!known) {
      known = new Entry;
      known->next = m_entries;
      m_entries = known;
      known->name.assign(name, p.nameLength);
      known->hash = h;
      ++m_count;
    }
    known->word = p.word;
    known->size = p.size;
    known->offset = p.offset;
    known->source = source;
  }
  return true;
}

bool CFL::exists(const char* name) const { return lookup(name) != nullptr; }

uint32_t CFL::memberSize(const char* name) const {
  const Entry* e = lookup(name);
  return e ? e->size : 0;
}

uint32_t CFL::memberWord(const char* name) const {
  const Entry* e = lookup(name);
  return e ? e->word : 0;
}

int64_t CFL::memberPosition(const char* name) const {
  const Entry* e = lookup(name);
  return e ? e->source->start + int64_t(e->offset) : -1;
}

uint8_t* CFL::loadMember(const char* name, uint32_t& size) {
  size = 0;
  const Entry* e = lookup(name);
  if (!e) return nullptr;
  CFLRecord packed = readRecord(e->source->stream, e->source->start + int64_t(e->offset));
  if (!packed) return nullptr;

  CFLRecord unpacked;
  if (e->word == cfl::kNone)
    unpacked = std::move(packed);  // stored as is: the bytes read are the member
  else
    unpacked = cfl::decodeBlock(packed, e->word);
  // Fewer bytes than the directory promises is a damaged member.
  if (!unpacked || unpacked.size < e->size) return nullptr;
  size = e->size;
  return unpacked.data.release();
}

uint32_t CFL::read(const char* name, void* buffer, uint32_t capacity) {
  uint32_t size = 0;
  uint8_t* block = loadMember(name, size);
  if (!block) return 0;
  const uint32_t count = size < capacity ? size : capacity;
  if (count) memcpy(buffer, block, count);
  delete[] block;
  return count;
}

FILE* CFL::memberStream(const char* name) {
  const Entry* e = lookup(name);
  if (!e) return nullptr;
  FILE* f = e->source->stream;
  if (e->source->byPath) {
    // A stream of its own over the same open file (a duplicate descriptor: it shares the file
    // position, which every read here sets first), for the caller to close.
    const int fd = dup(fileno(e->source->stream));
    f = fd >= 0 ? fdopen(fd, "rb") : nullptr;
    if (!f) {
      if (fd >= 0) ::close(fd);
      return nullptr;
    }
  }
  if (!seekTo(f, e->source->start + int64_t(e->offset) + 4)) {
    if (e->source->byPath) fclose(f);
    return nullptr;
  }
  return f;
}

bool CFL::packedSize(const char* name, uint32_t& packed) {
  packed = 0;
  const Entry* e = lookup(name);
  if (!e) return false;
  FILE* f = e->source->stream;
  return seekTo(f, e->source->start + int64_t(e->offset)) && readLE32(f, packed);
}

bool CFL::directoryRecord(uint32_t& word, uint32_t& size, CFLRecord& packed) {
  word = size = 0;
  packed = {};
  if (!m_sources) return false;
  FILE* f = m_sources->stream;
  if (!seekTo(f, m_sources->directory) || !readLE32(f, word)) return false;
  packed = readRecord(f, m_sources->directory + 4);
  size = m_sources->directorySize;
  return bool(packed);
}

const char* CFL::compressorDescription(const char* name) const {
  const Entry* e = lookup(name);
  return e ? cfl::handlerDescription(e->word & cfl::kCompressorMask) : nullptr;
}

const char* CFL::preprocessorDescription(const char* name) const {
  const Entry* e = lookup(name);
  return e ? cfl::handlerDescription(e->word & cfl::kPreprocessorMask) : nullptr;
}

const char* CFL::thirdStageDescription(const char* name) const {
  const Entry* e = lookup(name);
  return e ? cfl::handlerDescription(e->word & cfl::kThirdStageMask) : nullptr;
}

void CFL::forEachMember(MemberCallback callback, void* context) const {
  for (const Entry* e = m_entries; e; e = e->next)
    callback(context, e->name.c_str(), e->size, e->offset, e->word);
}

size_t CFL::memberCount() const { return m_count; }

// --- Writer ---

struct CFLWriter::Pending {
  Pending* next = nullptr;
  std::string name;
  uint32_t size = 0;
  uint32_t offset = 0;
  uint32_t word = 0;
};

CFLWriter::CFLWriter(FILE* file, int64_t start) : m_file(file), m_start(start) {}

CFLWriter::~CFLWriter() {
  while (m_pending) {
    Pending* p = m_pending;
    m_pending = p->next;
    delete p;
  }
  if (m_file) fclose(m_file);
}

namespace {
bool writePlaceholder(FILE* f) {
  // Three times the magic; the offset and size are rewritten by finish().
  return fwrite("CFL3CFL3CFL3", 1, 12, f) == 12;
}
}  // namespace

CFLWriter* CFLWriter::create(const char* path) {
  FILE* f = path ? fopen(path, "wb") : nullptr;
  if (!f) return nullptr;
  if (!writePlaceholder(f)) {
    fclose(f);
    return nullptr;
  }
  return new CFLWriter(f, 0);
}

CFLWriter* CFLWriter::createAppended(const char* path) {
  FILE* f = path ? fopen(path, "r+b") : nullptr;
  if (!f) return nullptr;
  off_t start = -1;
  if (fseeko(f, 0, SEEK_END) != 0 || (start = ftello(f)) < 0 || !writePlaceholder(f)) {
    fclose(f);
    return nullptr;
  }
  return new CFLWriter(f, start);
}

uint32_t CFLWriter::add(const char* name, const void* data, uint32_t size,
                        uint32_t compressionWord, bool* ok) {
  if (ok) *ok = false;
  const size_t nameLength = name ? strlen(name) : 0;
  if (m_failed || !name || nameLength > 0xFFFF) return 0;
  const off_t here = ftello(m_file);
  const int64_t offset = int64_t(here) - m_start;
  if (here < 0 || offset > 0xFFFFFFFFll) return 0;

  uint32_t word = compressionWord;
  CFLRecord packed = cfl::encodeBlock(data, size, word);
  if (!packed) return 0;
  if (!writeLE32(m_file, packed.size) ||
      fwrite(packed.data.get(), 1, packed.size, m_file) != packed.size) {
    m_failed = true;  // a partly written record spoils the rest of the file
    return 0;
  }
  Pending* p = new Pending;
  p->name.assign(name, nameLength);
  p->size = size;
  p->offset = uint32_t(offset);
  p->word = word;
  p->next = m_pending;
  m_pending = p;
  if (ok) *ok = true;
  return packed.size;
}

bool CFLWriter::finish(uint32_t directoryCompressionWord) {
  bool ok = !m_failed;
  const off_t here = ftello(m_file);
  const int64_t dirOffset = int64_t(here) - m_start;
  if (here < 0 || dirOffset > 0xFFFFFFFFll) ok = false;

  std::vector<uint8_t> dir;
  for (const Pending* p = m_pending; p && ok; p = p->next) {
    uint8_t fixed[kEntryFixedSize];
    putLE32(fixed, p->size);
    putLE32(fixed + 4, p->offset);
    putLE32(fixed + 8, p->word);
    fixed[12] = uint8_t(p->name.size());
    fixed[13] = uint8_t(p->name.size() >> 8);
    dir.insert(dir.end(), fixed, fixed + kEntryFixedSize);
    dir.insert(dir.end(), p->name.begin(), p->name.end());
  }
  if (dir.size() > 0xFFFFFFFFu) ok = false;

  uint32_t word = directoryCompressionWord;
  CFLRecord packed;
  if (ok) packed = cfl::encodeBlock(dir.data(), uint32_t(dir.size()), word);
  ok = ok && packed && writeLE32(m_file, word) && writeLE32(m_file, packed.size) &&
       fwrite(packed.data.get(), 1, packed.size, m_file) == packed.size;
  if (ok) {
    const int64_t length = int64_t(ftello(m_file)) - m_start + 8;
    ok = length <= 0xFFFFFFFFll && writeLE32(m_file, uint32_t(length)) &&
         fwrite(kTrailerMagic, 1, 4, m_file) == 4 && seekTo(m_file, m_start + 4) &&
         writeLE32(m_file, uint32_t(dirOffset)) && writeLE32(m_file, uint32_t(dir.size()));
  }
  const bool closed = fclose(m_file) == 0;
  m_file = nullptr;
  delete this;
  return ok && closed;
}

void CFLWriter::abandon() { delete this; }
