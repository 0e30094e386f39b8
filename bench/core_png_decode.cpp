// Decoding the pack's pictures, as the picture workers and (when a picture
// is wanted before a worker has it) the main thread do: every PNG of the
// generated pack read from memory through Image::decodePNG, against the
// same files through libpng's reader alone (the decode before the whole-
// buffer path for 8-bit RGBA); the first case checks beforehand that both
// give every picture the same pixels. "per_pixel" is the time per decoded pixel; a
// picture of a full 1024 x 768 screen is 786,432 pixels. Run pinned to one
// CPU (taskset -c N) on a quiet machine, or compare instruction counts
// under callgrind (--benchmark_min_time=1x).
#include <benchmark/benchmark.h>
#include <png.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/render/image.h"

namespace {

struct File {
  std::string name;
  std::vector<uint8_t> bytes;
  size_t pixels = 0;
};

const std::vector<File>& packPictures() {
  static const std::vector<File> files = [] {
    std::vector<File> out;
    for (const auto& entry : std::filesystem::directory_iterator(BB_ASSET_PACK_DIR)) {
      if (entry.path().extension() != ".png") continue;
      std::ifstream in(entry.path(), std::ios::binary);
      File f{entry.path().filename().string(), {std::istreambuf_iterator<char>(in), {}}, 0};
      int w = 0, h = 0;
      if (!eng::Image::readPNGSize(f.bytes.data(), f.bytes.size(), w, h)) continue;
      f.pixels = size_t(w) * size_t(h);
      out.push_back(std::move(f));
    }
    return out;
  }();
  return files;
}

struct Cursor {
  const uint8_t* data;
  size_t size, pos;
};

void readCursor(png_structp png, png_bytep out, png_size_t n) {
  auto* c = static_cast<Cursor*>(png_get_io_ptr(png));
  if (n > c->size - c->pos) png_error(png, "truncated");
  std::copy(c->data + c->pos, c->data + c->pos + n, out);
  c->pos += n;
}

// libpng's reader of 8-bit RGBA (every picture of the pack), row by row.
bool decodeWithLibpng(const File& f, std::vector<uint8_t>& pixels) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  Cursor cursor{f.bytes.data(), f.bytes.size(), 0};
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_set_read_fn(png, &cursor, readCursor);
  png_read_info(png, info);
  const png_uint_32 w = png_get_image_width(png, info), h = png_get_image_height(png, info);
  png_set_filler(png, 0xff, PNG_FILLER_AFTER);
  png_read_update_info(png, info);
  pixels.assign(size_t(w) * h * 4, 0);
  std::vector<png_bytep> rows(h);
  for (png_uint_32 y = 0; y < h; ++y) rows[y] = pixels.data() + size_t(y) * w * 4;
  png_read_image(png, rows.data());
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

template <class Decode>
void decodePack(benchmark::State& state, Decode decode) {
  const std::vector<File>& files = packPictures();
  size_t pixels = 0;
  for (auto _ : state)
    for (const File& f : files) {
      if (!decode(f)) state.SkipWithError(("cannot decode " + f.name).c_str());
      pixels += f.pixels;
    }
  state.counters["pictures"] = double(files.size());
  // Seconds per decoded pixel ("3.1n": 3.1 ns).
  state.counters["per_pixel"] =
      benchmark::Counter(double(pixels), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_PackPictures_Image(benchmark::State& state) {
  // Both readers give every picture the same pixels.
  for (const File& f : packPictures()) {
    eng::Image img;
    std::vector<uint8_t> reference;
    if (!img.decodePNG(f.bytes.data(), f.bytes.size(), f.name) || !decodeWithLibpng(f, reference) ||
        img.pixels() != reference) {
      state.SkipWithError(("not the pixels libpng reads: " + f.name).c_str());
      return;
    }
  }
  decodePack(state, [](const File& f) {
    eng::Image img;
    return img.decodePNG(f.bytes.data(), f.bytes.size(), f.name);
  });
}
BENCHMARK(BM_PackPictures_Image)->Unit(benchmark::kMillisecond);

void BM_PackPictures_Libpng(benchmark::State& state) {
  decodePack(state, [](const File& f) {
    std::vector<uint8_t> pixels;
    return decodeWithLibpng(f, pixels);
  });
}
BENCHMARK(BM_PackPictures_Libpng)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
