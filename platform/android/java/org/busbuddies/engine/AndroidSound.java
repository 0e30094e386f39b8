package org.busbuddies.engine;

import android.content.res.AssetFileDescriptor;
import android.content.res.AssetManager;
import android.media.MediaExtractor;
import android.media.MediaFormat;
import android.media.MediaPlayer;
import android.media.SoundPool;
import android.os.Handler;
import android.os.HandlerThread;
import java.io.IOException;
import java.util.ArrayList;
import java.util.HashMap;
import java.util.List;
import java.util.Map;

/**
 * Short effects through a SoundPool, long ones and the background music
 * through MediaPlayers, all from the package's assets. The players are made
 * and used on one thread of their own with a Looper, so their callbacks come
 * there too: a MediaPlayer is not thread safe, and the GL thread that asks
 * for sounds changes when the activity is made again.
 */
final class AndroidSound implements SoundTable.Device {
  private static final String TAG = "busbuddies";
  private static final int MAX_STREAMS = 16;
  /** Restarts of the music after player errors, per track asked for. */
  private static final int MUSIC_RETRIES = 3;

  private final AssetManager assets;
  private final HandlerThread thread;
  private final Handler handler;
  private volatile SoundTable table;
  private SoundPool pool;

  private static final class Player {
    final int id;
    final String file;
    final boolean loop;
    final MediaPlayer mp;
    float volume;
    boolean pausedByUs, wantStart;

    Player(int id, String file, boolean loop, MediaPlayer mp, float volume) {
      this.id = id;
      this.file = file;
      this.loop = loop;
      this.mp = mp;
      this.volume = volume;
    }
  }

  private Player music;
  private int musicRetries;
  private final Map<Integer, Player> longPlayers = new HashMap<>();
  private int lastPlayer;
  private boolean paused, released;

  AndroidSound(AssetManager assets) {
    this.assets = assets;
    thread = new HandlerThread("busbuddies-sound");
    thread.start();
    handler = new Handler(thread.getLooper());
    // Made on its own thread: its load completions come on that thread's Looper.
    run(() -> {
      pool = new SoundPool.Builder().setMaxStreams(MAX_STREAMS).build();
      pool.setOnLoadCompleteListener(
          (p, sample, status) -> {
            SoundTable t = table;
            if (t != null) t.loaded(sample, status == 0);
          });
    });
  }

  @Override
  public void attach(SoundTable t) {
    table = t;
  }

  @Override
  public void run(Runnable task) {
    handler.post(task);  // refused once the thread has ended: the sound is released then
  }

  private static void close(AssetFileDescriptor fd) {
    try {
      fd.close();
    } catch (IOException e) {
      // the descriptor is gone either way; what was read from it stands
    }
  }

  @Override
  public SoundTable.Info probe(String file) {
    AssetFileDescriptor fd;
    try {
      fd = assets.openFd(file);
    } catch (IOException e) {
      return null;
    }
    MediaExtractor ex = new MediaExtractor();
    try {
      ex.setDataSource(fd.getFileDescriptor(), fd.getStartOffset(), fd.getLength());
      for (int i = 0; i < ex.getTrackCount(); i++) {
        MediaFormat f = ex.getTrackFormat(i);
        String mime = f.getString(MediaFormat.KEY_MIME);
        if (mime == null || !mime.startsWith("audio/")) continue;
        if (!f.containsKey(MediaFormat.KEY_DURATION) || !f.containsKey(MediaFormat.KEY_SAMPLE_RATE)
            || !f.containsKey(MediaFormat.KEY_CHANNEL_COUNT)) return null;
        long us = f.getLong(MediaFormat.KEY_DURATION);
        long bytes = us * f.getInteger(MediaFormat.KEY_SAMPLE_RATE) / 1_000_000L * f.getInteger(MediaFormat.KEY_CHANNEL_COUNT) * 2;
        return new SoundTable.Info(us / 1000, bytes);
      }
      return null;
    } catch (IOException | RuntimeException e) {
      return null;
    } finally {
      ex.release();
      close(fd);
    }
  }

  // --- Samples -----------------------------------------------------------------------

  @Override
  public int load(String file) {
    if (released) return 0;
    AssetFileDescriptor fd;
    try {
      fd = assets.openFd(file);
    } catch (IOException e) {
      return 0;
    }
    try {
      return pool.load(fd, 1);
    } finally {
      close(fd);
    }
  }

  @Override
  public void unload(int sample) {
    if (!released) pool.unload(sample);
  }

  @Override
  public int play(int sample, float volume, boolean loop, int priority) {
    if (released) return 0;
    return pool.play(sample, volume, volume, priority, loop ? -1 : 0, 1f);
  }

  @Override
  public void stop(int stream) {
    if (!released) pool.stop(stream);
  }

  @Override
  public void setVolume(int stream, float volume) {
    if (!released) pool.setVolume(stream, volume, volume);
  }

  // --- Players -----------------------------------------------------------------------

  /** A prepared player of the file, started unless in the background; null when it cannot play. */
  private Player open(int id, String file, boolean loop, float volume) {
    AssetFileDescriptor fd;
    try {
      fd = assets.openFd(file);
    } catch (IOException e) {
      return null;
    }
    MediaPlayer mp = new MediaPlayer();
    final Player p = new Player(id, file, loop, mp, volume);
    mp.setOnErrorListener((m, what, extra) -> failed(p, what, extra));
    mp.setOnCompletionListener(m -> completed(p));
    try {
      mp.setDataSource(fd.getFileDescriptor(), fd.getStartOffset(), fd.getLength());
      mp.setLooping(loop);
      mp.setVolume(volume, volume);
      mp.prepare();
      if (paused) p.wantStart = true;
      else mp.start();
      return p;
    } catch (IOException | RuntimeException e) {
      mp.release();
      return null;
    } finally {
      close(fd);
    }
  }

  private static void end(Player p) {
    try {
      if (p.mp.isPlaying()) p.mp.stop();
    } catch (IllegalStateException e) {
      // in the Error state: release is all it takes
    }
    p.mp.release();
  }

  /** A player's error: it is freed; the music starts again (a few times), a long effect ends. */
  private boolean failed(Player p, int what, int extra) {
    System.err.println(TAG + ": sound player error " + what + "/" + extra + " on " + p.file);
    p.mp.release();
    if (p == music) {
      music = null;
      if (musicRetries++ < MUSIC_RETRIES) music = open(0, p.file, p.loop, p.volume);
    } else if (longPlayers.remove(p.id) == p) {
      SoundTable t = table;
      if (t != null) t.longEnded(p.id);
    }
    return true;
  }

  private void completed(Player p) {
    if (p == music) {
      p.mp.release();
      music = null;
    } else if (longPlayers.remove(p.id) == p) {
      p.mp.release();
      SoundTable t = table;
      if (t != null) t.longEnded(p.id);
    }
  }

  @Override
  public int startLong(String file, float volume, boolean loop) {
    if (released) return 0;
    int id = ++lastPlayer;
    if (id <= 0) id = lastPlayer = 1;
    Player p = open(id, file, loop, volume);
    if (p == null) return 0;
    longPlayers.put(id, p);
    return id;
  }

  @Override
  public void stopLong(int player) {
    Player p = longPlayers.remove(player);
    if (p != null) end(p);
  }

  @Override
  public void setLongVolume(int player, float volume) {
    Player p = longPlayers.get(player);
    if (p != null) setVolume(p, volume);
  }

  private void setVolume(Player p, float volume) {
    p.volume = volume;
    try {
      p.mp.setVolume(volume, volume);
    } catch (IllegalStateException e) {
      // its error is on its way to failed()
    }
  }

  @Override
  public void startMusic(String file, boolean loop, float volume) {
    stopMusic();
    if (released) return;
    musicRetries = 0;
    music = open(0, file, loop, volume);
  }

  @Override
  public void stopMusic() {
    if (music == null) return;
    end(music);
    music = null;
  }

  @Override
  public void setMusicVolume(float volume) {
    if (music != null) setVolume(music, volume);
  }

  // --- Background --------------------------------------------------------------------

  private List<Player> players() {
    List<Player> all = new ArrayList<>(longPlayers.values());
    if (music != null) all.add(music);
    return all;
  }

  @Override
  public void pauseAll() {
    if (paused || released) return;
    paused = true;
    pool.autoPause();
    for (Player p : players()) {
      try {
        if (p.mp.isPlaying()) {
          p.mp.pause();
          p.pausedByUs = true;
        }
      } catch (IllegalStateException e) {
        // in the Error state: failed() frees it
      }
    }
  }

  @Override
  public void resumeAll() {
    if (!paused || released) return;
    paused = false;
    pool.autoResume();
    for (Player p : players()) {
      if (!p.pausedByUs && !p.wantStart) continue;
      p.pausedByUs = p.wantStart = false;
      try {
        p.mp.start();
      } catch (IllegalStateException e) {
        // in the Error state: failed() frees it
      }
    }
  }

  @Override
  public void release() {
    if (released) return;
    released = true;
    table = null;
    stopMusic();
    for (Player p : players()) end(p);
    longPlayers.clear();
    pool.release();
    thread.quitSafely();
  }
}
