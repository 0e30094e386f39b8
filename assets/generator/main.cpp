// bb_asset_gen: builds the placeholder asset pack from the manifest.
//
//   bb_asset_gen --manifest assets/manifest --out DIR --fonts DIR   (a file or a folder of *.txt)
//                [--ffmpeg PATH] [--espeak PATH] [--stamp FILE] [--jobs N]
//                [--profile small|large] [--square N --beside PACK]
//
// Every row becomes its files in DIR; files of DIR that no row makes any more
// are removed. The stamp file is written only when everything succeeded.
// --profile picks what the pack weighs (profile.h). --square N makes a
// fixture pack: every picture (the picture rows and the skeletons' atlas
// pages) stretched to N x N, the sounds, particles and fonts links to the
// same files of PACK (a pack of the same profile, built already).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <string>

#include "assets/generator/canvas.h"
#include "assets/generator/jobs.h"
#include "assets/generator/manifest.h"
#include "assets/generator/particles.h"
#include "assets/generator/pictures.h"
#include "assets/generator/profile.h"
#include "assets/generator/skeletons.h"
#include "assets/generator/sounds.h"

namespace fs = std::filesystem;
using namespace assets;

namespace {

struct Options {
  std::string manifest, out, fonts, stamp, beside;
  Tools tools;
  Profile profile;
  int jobs = 0;
};

// Files rows make beyond Row::files(): a skeleton's further atlas pages.
std::mutex extraFilesMutex;
std::set<std::string> extraFiles;

void addExtraFile(const std::string& name) {
  std::lock_guard<std::mutex> lock(extraFilesMutex);
  extraFiles.insert(name);
}

uint32_t seedOf(const std::string& text) {
  uint32_t h = 2166136261u;
  for (char c : text) h = (h ^ static_cast<uint8_t>(c)) * 16777619u;
  return h;
}

bool parseArgs(int argc, char** argv, Options& o) {
  int square = 0;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string key = argv[i], value = argv[i + 1];
    if (key == "--manifest")
      o.manifest = value;
    else if (key == "--out")
      o.out = value;
    else if (key == "--fonts")
      o.fonts = value;
    else if (key == "--stamp")
      o.stamp = value;
    else if (key == "--ffmpeg")
      o.tools.ffmpeg = value;
    else if (key == "--espeak")
      o.tools.espeak = value;
    else if (key == "--jobs") {
      char* end = nullptr;
      const long n = std::strtol(value.c_str(), &end, 10);
      if (end == value.c_str() || *end || n < 0 || n > 4096) return false;
      o.jobs = int(n);  // 0: as many as the cores it may use
    }
    else if (key == "--profile" && Profile::byName(value, o.profile))
      continue;
    else if (key == "--square")
      square = std::atoi(value.c_str());
    else if (key == "--beside")
      o.beside = value;
    else
      return false;
  }
  o.profile.square = square;
  if (square < 0 || square > 8192 || (square > 0) != !o.beside.empty()) return false;
  return argc % 2 == 1 && !o.manifest.empty() && !o.out.empty() && !o.fonts.empty();
}

// Written beside the target and moved in, so a stopped run leaves no half files.
bool writeFile(const std::string& path, const std::string& data, std::string& error) {
  // The part file lies in the target's own folder, so the rename stays within one file system. The
  // inner scope closes the stream before the file is moved.
  const std::string part = path + ".part";
  {
    std::ofstream out(part, std::ios::binary);
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
    if (!out) {
      error = "cannot write " + part;
      return false;
    }
  }
  std::error_code ec;
  fs::rename(part, path, ec);
  if (ec) error = "cannot move " + part + ": " + ec.message();
  return !ec;
}

// A link to the same file of a pack built already (a fixture pack's files
// other than its pictures).
bool linkBeside(const std::string& beside, const std::string& file, const std::string& path, std::string& error) {
  const fs::path target = fs::absolute(fs::path(beside) / file);
  std::error_code ec;
  if (!fs::exists(target, ec)) {
    error = "no " + target.string() + " to link to";
    return false;
  }
  fs::remove(path, ec);
  fs::create_symlink(target, path, ec);
  if (ec) error = "cannot link " + path + ": " + ec.message();
  return !ec;
}

bool writePicture(const Canvas& canvas, const std::string& path, std::string& error, int square = 0) {
  std::vector<uint8_t> png = square > 0 ? canvas.encodePNGScaled(square, square) : canvas.encodePNG();
  if (png.empty()) {
    error = "PNG encoding failed";
    return false;
  }
  return writeFile(path, std::string(png.begin(), png.end()), error);
}

void addJob(JobPool& pool, const Row& row, const Manifest& manifest, const Options& o, const std::string& tmp) {
  const std::string path = o.out + "/" + row.name;
  if (o.profile.square > 0 && row.kind != Kind::Picture && row.kind != Kind::Skeleton) {
    // A fixture pack differs from the pack beside it only in its pictures.
    pool.add(row.name, [&row, &o](std::string& error) {
      for (const std::string& f : row.files())
        if (!linkBeside(o.beside, f, o.out + "/" + f, error)) return false;
      return true;
    });
    return;
  }
  switch (row.kind) {
    case Kind::Picture:
      pool.add(row.name, [&row, &o, path](std::string& error) {
        Canvas c = drawPicture(row, error);
        if (o.profile.grains(row)) c.grain(seedOf(row.name), o.profile.grain);
        return error.empty() && writePicture(c, path, error, o.profile.square);
      });
      break;
    case Kind::Sound:
    case Kind::Voice:
      pool.add(row.name, [&row, &o, tmp, path](std::string& error) {
        return makeSound(row, o.tools, tmp, path, error, o.profile);
      });
      break;
    case Kind::Particles:
      pool.add(row.name, [&row, &manifest, path](std::string& error) {
        const std::string texture = row.get("texture");
        if (texture != "embedded" && !manifest.find(texture, Kind::Picture)) {
          error = "texture \"" + texture + "\" is not a picture of the manifest";
          return false;
        }
        std::string plist = particlePlist(row, error);
        return error.empty() && writeFile(path, plist, error);
      });
      break;
    case Kind::Skeleton:
      pool.add(row.name, [&row, &o](std::string& error) {
        SkeletonFiles files;
        if (!makeSkeleton(row, files, error, o.profile)) return false;
        const std::string base = o.out + "/" + row.name;
        if (!writeFile(base + ".json", files.json, error) || !writeFile(base + ".atlas", files.atlas, error))
          return false;
        for (size_t i = 0; i < files.pages.size(); ++i) {
          if (i > 0) addExtraFile(files.pages[i].first);
          if (!writePicture(files.pages[i].second, o.out + "/" + files.pages[i].first, error, o.profile.square))
            return false;
        }
        return true;
      });
      break;
    case Kind::Font:
      pool.add(row.name, [&row, &o, path](std::string& error) {
        std::ifstream in(o.fonts + "/" + row.get("from"), std::ios::binary);
        if (!in) {
          error = "no font " + o.fonts + "/" + row.get("from");
          return false;
        }
        std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return writeFile(path, data, error);
      });
      break;
    case Kind::Output:
      break;
  }
}

}  // namespace

int main(int argc, char** argv) {
  const auto started = std::chrono::steady_clock::now();
  Options o;
  if (!parseArgs(argc, argv, o)) {
    std::fprintf(stderr,
                 "usage: bb_asset_gen --manifest FILE --out DIR --fonts DIR [--ffmpeg PATH] [--espeak PATH] "
                 "[--stamp FILE] [--jobs N] [--profile small|large] [--square N --beside PACK]\n");
    return 2;
  }
  std::set<std::string> shapeNames;
  for (const std::string& shape : pictureShapes())
    if (!shapeNames.insert(shape).second) {
      std::fprintf(stderr, "shape \"%s\" is defined twice\n", shape.c_str());
      return 1;
    }
  Manifest manifest = Manifest::load(o.manifest);
  for (const std::string& e : manifest.errors()) std::fprintf(stderr, "%s\n", e.c_str());
  if (!manifest.ok()) return 1;
  if (o.tools.ffmpeg.empty()) std::fprintf(stderr, "assets: no ffmpeg, sounds are written as WAV data\n");
  if (o.tools.espeak.empty()) std::fprintf(stderr, "assets: no espeak-ng, voice lines become tone patterns\n");
  Canvas::setFontDir(o.fonts);

  std::error_code ec;
  const std::string tmp = o.out + ".tmp";
  fs::create_directories(o.out, ec);
  fs::create_directories(tmp, ec);
  if (o.stamp.size()) fs::remove(o.stamp, ec);

  // Child processes first: they take longest, and pictures fill the gaps.
  JobPool pool;
  for (const Row& row : manifest.rows())
    if (row.kind == Kind::Sound || row.kind == Kind::Voice) addJob(pool, row, manifest, o, tmp);
  for (const Row& row : manifest.rows())
    if (row.kind != Kind::Sound && row.kind != Kind::Voice) addJob(pool, row, manifest, o, tmp);
  const int threads = jobThreads(o.jobs);
  std::vector<std::string> failures = pool.run(threads);

  std::set<std::string> expected;
  for (const Row& row : manifest.rows())
    for (const std::string& f : row.files()) expected.insert(f);
  for (const std::string& f : extraFiles)
    if (!expected.insert(f).second) failures.push_back(f + ": an atlas page of that name is a row's file too");
  for (const fs::directory_entry& e : fs::directory_iterator(o.out, ec))
    if (e.is_regular_file() && !expected.count(e.path().filename().string())) fs::remove(e.path(), ec);
  fs::remove_all(tmp, ec);

  for (const std::string& f : failures) std::fprintf(stderr, "assets: %s\n", f.c_str());
  if (!failures.empty()) return 1;
  if (!o.stamp.empty()) std::ofstream(o.stamp) << manifest.rows().size() << " rows\n";
  const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  std::printf("assets: %zu files from %zu rows in %.1f s on %d threads (%s profile%s)\n", expected.size(),
              manifest.rows().size(), secs, threads, o.profile.name.c_str(),
              o.profile.square > 0 ? (", pictures at " + std::to_string(o.profile.square) + " square").c_str() : "");
  return 0;
}
