#include "engine/audio/sound_loader.h"

namespace eng {

SoundLoader& SoundLoader::instance() {
  // Never destroyed: the worker may still be finishing a decode at exit.
  static auto* loader = new SoundLoader();
  return *loader;
}

SoundLoader::SoundLoader(int workers)
    : queue_(
          workers,
          [](Request& job) {
            Result result;
            result.audio = readAudioFile(job.path, job.options, result.warning, &result.debugLines, &result.failure);
            return result;
          },
          [](const Result& r) { return r.audio ? r.audio->pcm.size() * sizeof(int16_t) : size_t{0}; }) {}

}  // namespace eng
