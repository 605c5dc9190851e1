// The member registry: jobs, parallel build, archive writing, listing and export.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <thread>

#include "cfl/cfl.h"
#include "cfl/sha256.h"
#include "diag/report.h"
#include "tools/mkdata/mkdata.h"

namespace mkdata {

// Build catches this Failure and reports it, using the member's name when `what` is empty.
void fail(std::string what, std::string why) { throw Failure{std::move(what), std::move(why)}; }

void report(const std::string& what, const std::string& why) { reportLine(what, why); }

namespace {

// Flattens an archive path into one file name for export: "tex\mirelle0.tga" becomes
// "tex_mirelle0.tga".
std::string stemOf(const std::string& name) {
  std::string s = name;
  std::replace(s.begin(), s.end(), '\\', '_');
  return s;
}

// The extension a person's tools expect for these bytes.
std::string extensionFor(const Bytes& b, const std::string& name) {
  // Magic bytes win over the name: PNG or BMP data gets that extension whatever the member is
  // called. Otherwise the name's last dot decides, and a name without a dot gives ".bin".
  if (b.size() >= 4 && b[0] == 0x89 && b[1] == 'P' && b[2] == 'N' && b[3] == 'G') return ".png";
  if (b.size() >= 2 && b[0] == 'B' && b[1] == 'M') return ".bmp";
  auto dot = name.rfind('.');
  return dot == std::string::npos ? std::string(".bin") : name.substr(dot);
}

// Returns false when the file can't be opened or the write fails.
bool writeFile(const std::filesystem::path& path, const Bytes& bytes) {
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(f);
}

}  // namespace

// A name is wanted when it contains any filter as a substring. With no filters, every member is
// wanted.
bool Registry::wanted(const std::string& name) const {
  if (m_filters.empty()) return true;
  for (const auto& f : m_filters)
    if (name.find(f) != std::string::npos) return true;
  return false;
}

// Every member gets a slot in m_jobs at the same index, so the two vectors stay aligned; build
// relies on this. An empty job means the data given here is already final.
void Registry::add(std::string name, Bytes data, uint32_t word, std::string content,
                   Exporter exporter) {
  Member m;
  m.name = std::move(name);
  m.word = word;
  m.content = std::move(content);
  m.data = std::move(data);
  m.exporter = std::move(exporter);
  m_members.push_back(std::move(m));
  m_jobs.emplace_back();
}

// The data stays empty until build runs the job, which fills m.data from make().
void Registry::addJob(std::string name, uint32_t word, std::string content,
                      std::function<Bytes()> make, Exporter exporter) {
  add(std::move(name), {}, word, std::move(content), std::move(exporter));
  m_jobs.back() = [make = std::move(make)](Member& m) {
    m.data = make();
    return true;
  };
}

// The fit parameters are stored on the member so that build can order jobs by capacity. The job
// records the compression count even on failure, then reports the error and returns false without
// touching data.
void Registry::addPacked(std::string name, uint32_t word, std::string content, FitParams params,
                         PayloadBuilder build, Exporter exporter) {
  add(std::move(name), {}, word, std::move(content), std::move(exporter));
  Member& m = m_members.back();
  m.packed = true;
  m.fit = params;
  m_jobs.back() = [build = std::move(build)](Member& m) {
    FitResult r = fitPacked(build, m.fit);
    m.compressions = r.compressions;
    if (!r.ok) {
      report(m.name, r.error);
      return false;
    }
    m.knob = r.knob;
    m.payload = std::move(r.payload);
    m.data = std::move(r.packed);
    return true;
  };
}

bool Registry::build(unsigned threads) {
  // Drop what the filter excludes.
  std::vector<Member> members;
  std::vector<std::function<bool(Member&)>> jobs;
  // Members and jobs are moved in step so that their indices still match after filtering.
  for (size_t i = 0; i < m_members.size(); ++i) {
    if (!wanted(m_members[i].name)) continue;
    members.push_back(std::move(m_members[i]));
    jobs.push_back(std::move(m_jobs[i]));
  }
  m_members = std::move(members);
  m_jobs = std::move(jobs);

  // Biggest fits first, so the long ones do not end up last on one thread.
  std::vector<size_t> order;
  for (size_t i = 0; i < m_members.size(); ++i)
    if (m_jobs[i]) order.push_back(i);
  // Sorted by capacity, largest first. Because the sort is stable, equal capacities keep their
  // registration order.
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    return m_members[a].fit.capacity > m_members[b].fit.capacity;
  });

  std::atomic<size_t> next{0};
  std::atomic<bool> ok{true};
  // Each worker claims the next index with fetch_add, so every scheduled job runs exactly once. A
  // failing job only clears the shared ok flag, and the remaining jobs still run.
  auto worker = [&] {
    for (size_t n; (n = next.fetch_add(1)) < order.size();) {
      Member& m = m_members[order[n]];
      try {
        if (!m_jobs[order[n]](m)) ok = false;
      } catch (const Failure& f) {
        report(f.what.empty() ? m.name : f.what, f.why);
        ok = false;
      } catch (const std::bad_alloc&) {
        report(m.name, "out of memory");
        ok = false;
      }
    }
  };
  // Clamped to between 1 and the job count. For example, 8 threads and 3 jobs give two spawned
  // threads plus the calling one. With no jobs, the count is 1 and the worker returns at once.
  threads = std::max(1u, std::min<unsigned>(threads, static_cast<unsigned>(order.size())));
  std::vector<std::thread> pool;
  for (unsigned t = 1; t < threads; ++t) pool.emplace_back(worker);
  worker();
  for (auto& t : pool) t.join();
  // Cleared jobs release what they captured, and a later build skips them because empty jobs are
  // never scheduled.
  for (auto& j : m_jobs) j = nullptr;
  return ok;
}

bool Registry::writeArchive(const std::filesystem::path& path, uint32_t directoryWord) {
  // The archive is written beside the target and renamed over it only after it has been finished
  // and reopened.
  const std::filesystem::path tmp = path.string() + ".tmp";
  CFLWriter* w = CFLWriter::create(tmp.string().c_str());
  if (!w) {
    report(tmp.string(), "can't create");
    return false;
  }
  for (const Member& m : m_members) {
    bool ok = false;
    w->add(m.name.c_str(), m.data.data(), static_cast<uint32_t>(m.data.size()), m.word, &ok);
    if (!ok) {
      report(m.name, "can't add it to the archive");
      w->abandon();
      std::filesystem::remove(tmp);
      return false;
    }
  }
  if (!w->finish(directoryWord)) {
    report(tmp.string(), "can't finish the archive");
    std::filesystem::remove(tmp);
    return false;
  }
  // Read back what the writer resolved, for the listing.
  {
    CFL check;
    if (!check.open(tmp.string().c_str())) {
      report(tmp.string(), "the new archive does not open");
      return false;
    }
    // Stores the resolved coding and the stored size for printList.
    for (Member& m : m_members) {
      m.storedWord = check.memberWord(m.name.c_str());
      check.packedSize(m.name.c_str(), m.storedSize);
    }
  }
  std::error_code ec;
  std::filesystem::rename(tmp, path, ec);
  if (ec) {
    report(path.string(), "can't rename the new archive into place (" + ec.message() + ")");
    return false;
  }
  return true;
}

// Writes one "sha256  name" line per member, in member order, using the same temp-then-rename
// pattern. A failed fclose also counts as a failure.
bool Registry::writeDigests(const std::filesystem::path& path) const {
  const std::filesystem::path tmp = path.string() + ".tmp";
  std::string text;
  for (const Member& m : m_members)
    text += cfl::sha256Hex(m.data.data(), m.data.size()) + "  " + m.name + "\n";
  std::FILE* f = std::fopen(tmp.string().c_str(), "wb");
  bool ok = f && std::fwrite(text.data(), 1, text.size(), f) == text.size();
  if (f) ok = std::fclose(f) == 0 && ok;
  std::error_code ec;
  if (ok) std::filesystem::rename(tmp, path, ec);
  if (!ok || ec) {
    report(path.string(), "can't write");
    std::filesystem::remove(tmp, ec);
    return false;
  }
  return true;
}

bool Registry::exportAll(const std::filesystem::path& dir) const {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) return false;
  bool ok = true;
  for (const Member& m : m_members) {
    // Packed members export their payload from before packing, not the LZO stream kept in data.
    const Bytes& bytes = m.packed ? m.payload : m.data;
    std::string stem = stemOf(m.name);
    if (auto dot = stem.rfind('.'); dot != std::string::npos) stem.resize(dot);
    // A custom exporter receives the directory, the extension-less stem and the bytes, and chooses
    // its own files.
    if (m.exporter) {
      m.exporter(dir, stem, bytes);
    } else {
      // writeFile comes first in the expression so that it still runs after an earlier failure.
      ok = writeFile(dir / (stem + extensionFor(bytes, m.name)), bytes) && ok;
    }
  }
  return ok;
}

void Registry::printList(std::FILE* out) const {
  std::fprintf(out, "%-22s %8s %8s  %-20s %s\n", "member", "size", "stored", "coding",
               "content");
  for (const Member& m : m_members) {
    char asked[64], stored[64];
    cfl::describeWord(m.word, asked, sizeof asked);
    cfl::describeWord(m.storedWord, stored, sizeof stored);
    // A "best" request shows what it resolved to.
    std::string word = asked;
    if ((m.word & cfl::kCompressorMask) == cfl::kBest) word += std::string(" -> ") + stored;
    std::string content = m.content;
    // The note adds the stream size and the payload size against its capacity, then the chosen
    // knob and the number of compression runs.
    if (m.packed)
      content += " [LZO1X stream " + std::to_string(m.data.size()) + " of payload " +
                 std::to_string(m.payload.size()) + "/" + std::to_string(m.fit.capacity) +
                 ", knob " + std::to_string(m.knob) + ", " + std::to_string(m.compressions) +
                 " runs]";
    std::fprintf(out, "%-22s %8zu %8u  %-20s %s\n", m.name.c_str(), m.data.size(),
                 m.storedSize, word.c_str(), content.c_str());
  }
}

}  // namespace mkdata
