#include "engine/render/picture_loader.h"

#include "engine/core/safe_file.h"
#include "engine/core/worker_threads.h"

namespace eng {

PictureLoader& PictureLoader::instance() {
  // Never destroyed: workers may still be finishing a decode at exit.
  static auto* loader = new PictureLoader();
  return *loader;
}

int PictureLoader::defaultWorkerCount() {
  // One of the CPUs the process may use stays with the main thread (and
  // the GPU driver's own threads).
  return workerCountBesideMainThread(3);
}

PictureLoader::PictureLoader(int workers)
    : queue_(workers, &PictureLoader::decode, [](const Result& r) { return r.image.pixels().size(); }) {}

void PictureLoader::prefetch(const std::string& name, const std::string& path, uint64_t tag, bool first,
                             ImageBudget::Charge reserved, bool pack) {
  queue_.enqueue(name, Request{name, path, std::nullopt, std::move(reserved), pack}, tag, first);
}

void PictureLoader::prefetchBytes(const std::string& name, std::vector<uint8_t> bytes, uint64_t tag, bool first,
                                  ImageBudget::Charge reserved, bool pack) {
  queue_.enqueue(name, Request{name, {}, std::move(bytes), std::move(reserved), pack}, tag, first);
}

PictureLoader::Result PictureLoader::decode(Request& job) {
  Result result;
  Image::WarningCapture capture;
  result.image.reserveAhead(std::move(job.reserved));
  auto decodeBytes = [&](const uint8_t* data, size_t size) {
    if (!result.image.decodePNG(data, size, job.name)) return false;
    // Converted only when the budget has room for the texels beside the
    // RGBA pixels while both are held; else the upload converts it.
    if (job.pack) result.image.packForUpload(true);
    return true;
  };
  if (job.bytes) {
    result.ok = decodeBytes(job.bytes->data(), job.bytes->size());
    job.bytes.reset();
  } else {
    std::string error;
    std::optional<std::string> bytes = readRegularFile(job.path, limits::kPictureBytes, error);
    if (!bytes)
      result.warnings.push_back("file cannot be read: \"" + job.path + "\" (" + error + ")");
    else
      result.ok = decodeBytes(reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size());
  }
  if (!result.ok) result.image = Image();  // no pixels: nothing stays charged
  result.deferred = capture.deferred;
  auto captured = capture.take();
  result.warnings.insert(result.warnings.end(), captured.begin(), captured.end());
  return result;
}

std::optional<PictureLoader::Result> PictureLoader::take(const std::string& name, ImageBudget::Charge* reservedBack) {
  std::optional<Request> unstarted;
  std::optional<Result> result = queue_.take(name, {}, &unstarted);
  if (unstarted && reservedBack) *reservedBack = std::move(unstarted->reserved);
  if (!result || result->deferred) {
    ++takes_.leftToCaller;
    return std::nullopt;
  }
  ++takes_.decodedAhead;
  return result;
}

}  // namespace eng
