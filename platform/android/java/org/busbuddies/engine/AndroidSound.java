package org.busbuddies.engine;

import android.content.res.AssetFileDescriptor;
import android.content.res.AssetManager;
import android.media.MediaPlayer;
import android.media.SoundPool;
import java.io.IOException;

/** Effects through a SoundPool, the background music through a MediaPlayer, both from the package's assets. */
final class AndroidSound implements SoundTable.Device {
  private static final int MAX_STREAMS = 16;

  private final AssetManager assets;
  private final SoundPool pool;
  private MediaPlayer music;

  AndroidSound(AssetManager assets) {
    this.assets = assets;
    pool = new SoundPool.Builder().setMaxStreams(MAX_STREAMS).build();
    pool.setOnLoadCompleteListener(
        (p, sample, status) -> {
          SoundTable t = GameSound.table();
          if (t != null) t.loaded(sample, status == 0);
        });
  }

  @Override
  public int load(String file) {
    try (AssetFileDescriptor fd = assets.openFd(file)) {
      return pool.load(fd, 1);
    } catch (IOException e) {
      return 0;
    }
  }

  @Override
  public int play(int sample, float volume, boolean loop) {
    return pool.play(sample, volume, volume, 1, loop ? -1 : 0, 1f);
  }

  @Override
  public void stop(int stream) {
    pool.stop(stream);
  }

  @Override
  public void setVolume(int stream, float volume) {
    pool.setVolume(stream, volume, volume);
  }

  @Override
  public void pauseAll() {
    pool.autoPause();
    if (music != null && music.isPlaying()) music.pause();
  }

  @Override
  public void resumeAll() {
    pool.autoResume();
    if (music != null) music.start();
  }

  @Override
  public void startMusic(String file, boolean loop, float volume) {
    stopMusic();
    MediaPlayer player = new MediaPlayer();
    try (AssetFileDescriptor fd = assets.openFd(file)) {
      player.setDataSource(fd.getFileDescriptor(), fd.getStartOffset(), fd.getLength());
      player.setLooping(loop);
      player.setVolume(volume, volume);
      player.prepare();
      player.start();
      music = player;
    } catch (IOException | IllegalStateException e) {
      player.release();
    }
  }

  @Override
  public void stopMusic() {
    if (music == null) return;
    music.stop();
    music.release();
    music = null;
  }

  @Override
  public void setMusicVolume(float volume) {
    if (music != null) music.setVolume(volume, volume);
  }
}
