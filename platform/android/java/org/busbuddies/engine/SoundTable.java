package org.busbuddies.engine;

import java.util.ArrayList;
import java.util.HashMap;
import java.util.HashSet;
import java.util.Iterator;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;
import java.util.Set;
import java.util.concurrent.ConcurrentHashMap;

/**
 * The sounds the game asked for, by the game's own effect ids, over the
 * platform's players. Everything here runs on the thread that owns the
 * players (Device.run), except lengthMillis, which any thread may ask.
 *
 * <p>Short sounds are samples, loaded once per file (ahead of time when a
 * screen names its sounds) and finished loading later: an effect asked for
 * before its sample is ready starts when it is, if it is still wanted then
 * (not stopped, not past its end, and for one-shots the newest of its file).
 * Sounds whose decoded data would not fit a sample play through a streaming
 * player. Looping effects stay known until stopped; one-shots until the
 * library says they have ended. While the app is in the background nothing
 * new starts; what was asked for then starts on return if still wanted.
 */
public final class SoundTable {
  /** What the probe of a sound file found. */
  public static final class Info {
    public final long millis, decodedBytes;

    public Info(long millis, long decodedBytes) {
      this.millis = millis;
      this.decodedBytes = decodedBytes;
    }
  }

  /** The platform's players (SoundPool and MediaPlayer on Android). */
  public interface Device {
    /** Where the device reports load completions and the ends of long sounds (its own thread). */
    void attach(SoundTable table);

    /** Runs the task on the thread that owns the players, after those given before. */
    void run(Runnable task);

    /** The sound's length and decoded size; null when it cannot be read. Any thread. */
    Info probe(String file);

    /** Starts loading a sample; its id, 0 when the file cannot be loaded. table.loaded() follows. */
    int load(String file);

    void unload(int sample);

    /** A stream of a loaded sample; 0 when none could start. */
    int play(int sample, float volume, boolean loop, int priority);

    void stop(int stream);

    void setVolume(int stream, float volume);

    /** A streaming player for a long sound; its id, 0 when it cannot play. table.longEnded() follows a one-shot. */
    int startLong(String file, float volume, boolean loop);

    void stopLong(int player);

    void setLongVolume(int player, float volume);

    /** Pauses everything playing; resumeAll resumes exactly that. */
    void pauseAll();

    void resumeAll();

    void startMusic(String file, boolean loop, float volume);

    void stopMusic();

    void setMusicVolume(float volume);

    /** Frees every player; nothing plays afterwards. */
    void release();
  }

  /** What one sample may hold: the platform's pool cuts a sound at about one megabyte of decoded data. */
  static final long SAMPLE_BYTES = 875_000;

  /** Stream priorities: a full pool stops a one-shot before a loop. */
  static final int ONE_SHOT_PRIORITY = 1, LOOP_PRIORITY = 2;

  /** One-shots kept without an end from the library (a library that never reports ends). */
  static final int MAX_ONE_SHOTS = 256;

  private static final Info UNREADABLE = new Info(-1, -1);

  private static final class Sample {
    final int id;
    boolean ready, failed, played;

    Sample(int id) {
      this.id = id;
    }
  }

  private static final class Effect {
    final int id;
    final String file;
    final boolean loop;
    int stream;  // pool stream or long player; 0 while waiting
    boolean isLong;

    Effect(int id, String file, boolean loop) {
      this.id = id;
      this.file = file;
      this.loop = loop;
    }
  }

  private final Device device;
  // The one map two threads share: the players' thread and the GL thread,
  // which asks lengthMillis through GameSound.soundMillis. Concurrent, so it
  // takes no lock; everything else is the players' thread's alone.
  private final Map<String, Info> infos = new ConcurrentHashMap<>();
  private final Map<String, Sample> samples = new HashMap<>();
  private final Map<Integer, String> sampleFiles = new HashMap<>();
  private final Map<Integer, Effect> effects = new LinkedHashMap<>();  // oldest first
  private final Map<Integer, Effect> byLongPlayer = new HashMap<>();
  private Set<String> lastPrefetch = new HashSet<>();
  private int oneShots;
  private float effectsVolume = 1, musicVolume = 1;
  private boolean paused, released;

  /** The caller attaches the table to the device (GameSound.setDevice does). */
  public SoundTable(Device device) {
    this.device = device;
  }

  public Device device() {
    return device;
  }

  // --- Any thread --------------------------------------------------------------------

  /** The sound's length in milliseconds, -1 when it cannot be read; probed once per file. */
  public long lengthMillis(String file) {
    return info(file).millis;
  }

  private Info info(String file) {
    Info i = infos.get(file);
    if (i == null) {
      i = device.probe(file);
      if (i == null) i = UNREADABLE;
      infos.put(file, i);
    }
    return i;
  }

  private boolean isLong(String file) {
    return info(file).decodedBytes > SAMPLE_BYTES;
  }

  // --- The players' thread -----------------------------------------------------------

  public void playMusic(String file, boolean loop) {
    if (released) return;
    device.startMusic(file, loop, musicVolume);
  }

  public void stopMusic() {
    if (released) return;
    device.stopMusic();
  }

  public void setMusicVolume(float v) {
    musicVolume = v;
    if (!released) device.setMusicVolume(v);
  }

  /**
   * Loads these files ahead, in place of those loaded ahead for the list
   * before the last and never played (what is named again stays as it is;
   * the list just before stays too, as a screen that names the next one's
   * sounds before its own does). Long sounds need nothing.
   */
  public void prefetch(String[] files) {
    if (released) return;
    Set<String> wanted = new HashSet<>();
    for (String f : files) if (f != null) wanted.add(f);
    for (Iterator<Map.Entry<String, Sample>> it = samples.entrySet().iterator(); it.hasNext(); ) {
      Map.Entry<String, Sample> e = it.next();
      Sample s = e.getValue();
      String f = e.getKey();
      if (s.played || s.id == 0 || wanted.contains(f) || lastPrefetch.contains(f) || isWaitedFor(f)) continue;
      device.unload(s.id);
      sampleFiles.remove(s.id);
      it.remove();
    }
    for (String f : wanted) sample(f);
    lastPrefetch = wanted;
  }

  private boolean isWaitedFor(String file) {
    for (Effect e : effects.values()) if (e.stream == 0 && e.file.equals(file)) return true;
    return false;
  }

  /** The sample of a short file, loading it the first time; null for a long file. */
  private Sample sample(String file) {
    Sample s = samples.get(file);
    if (s != null || isLong(file)) return s;
    s = new Sample(device.load(file));
    if (s.id == 0) s.failed = true;
    else sampleFiles.put(s.id, file);
    samples.put(file, s);
    return s;
  }

  public void playEffect(int id, String file, boolean loop, float volume) {
    if (released) return;
    effectsVolume = volume;
    forget(id);  // an id is never given twice, but a stale entry must not linger
    Sample s = sample(file);
    if (s != null && s.failed) return;
    Effect e = new Effect(id, file, loop);
    e.isLong = s == null;
    effects.put(id, e);
    if (!loop && ++oneShots > MAX_ONE_SHOTS) dropOldestOneShot();
    if (!paused && (e.isLong || s.ready)) start(e);
  }

  private void start(Effect e) {
    if (e.isLong) {
      e.stream = device.startLong(e.file, effectsVolume, e.loop);
      if (e.stream != 0) byLongPlayer.put(e.stream, e);
      else if (!e.loop) forget(e.id);
      return;
    }
    Sample s = samples.get(e.file);
    if (s == null || !s.ready) return;
    s.played = true;
    e.stream = device.play(s.id, effectsVolume, e.loop, e.loop ? LOOP_PRIORITY : ONE_SHOT_PRIORITY);
    if (e.stream == 0 && !e.loop) forget(e.id);  // no stream for it: nothing to stop later
  }

  private void dropOldestOneShot() {
    for (Effect e : effects.values()) {
      if (!e.loop) {
        forget(e.id);
        return;
      }
    }
  }

  /** Drops an effect without stopping what it plays. */
  private Effect forget(int id) {
    Effect e = effects.remove(id);
    if (e == null) return null;
    if (!e.loop) oneShots--;
    if (e.isLong && e.stream != 0) byLongPlayer.remove(e.stream);
    return e;
  }

  /** The pool's word that a sample finished loading. */
  public void loaded(int sample, boolean ok) {
    String file = sampleFiles.get(sample);
    Sample s = file == null ? null : samples.get(file);
    if (s == null || s.id != sample) return;
    s.ready = ok;
    s.failed = !ok;
    List<Effect> waiting = new ArrayList<>();
    for (Effect e : effects.values()) if (e.stream == 0 && !e.isLong && e.file.equals(file)) waiting.add(e);
    if (!ok) {
      for (Effect e : waiting) forget(e.id);
      return;
    }
    if (paused) return;
    startWaiting(waiting);
  }

  /** Starts the loops and, of the one-shots of each file, only the newest. */
  private void startWaiting(List<Effect> waiting) {
    Map<String, Effect> newestOneShot = new HashMap<>();
    for (Effect e : waiting) if (!e.loop) newestOneShot.put(e.file, e);
    for (Effect e : waiting) {
      if (e.loop || newestOneShot.get(e.file) == e) start(e);
      else forget(e.id);
    }
  }

  /** The library's word that a one-shot reached its end: it is no longer wanted. */
  public void effectEnded(int id) {
    Effect e = effects.get(id);
    if (e != null && !e.loop) forget(id);
  }

  /** A streaming one-shot finished (or its player failed). */
  public void longEnded(int player) {
    Effect e = byLongPlayer.get(player);
    if (e != null) forget(e.id);
  }

  public void stopEffect(int id) {
    Effect e = forget(id);
    if (e == null || e.stream == 0 || released) return;
    if (e.isLong) device.stopLong(e.stream);
    else device.stop(e.stream);
  }

  public void stopAllEffects() {
    List<Integer> ids = new ArrayList<>(effects.keySet());
    for (int id : ids) stopEffect(id);
  }

  public void setEffectsVolume(float v) {
    effectsVolume = v;
    if (released) return;
    for (Effect e : effects.values()) {
      if (e.stream == 0) continue;
      if (e.isLong) device.setLongVolume(e.stream, v);
      else device.setVolume(e.stream, v);
    }
  }

  /** The app went to the background: everything playing pauses. */
  public void pause() {
    if (paused || released) return;
    paused = true;
    device.pauseAll();
  }

  /** Back from the background: what was playing goes on, and what was asked for meanwhile starts. */
  public void resume() {
    if (!paused || released) return;
    paused = false;
    device.resumeAll();
    List<Effect> longOnes = new ArrayList<>(), ready = new ArrayList<>();
    for (Effect e : effects.values()) {
      if (e.stream != 0) continue;
      Sample s = samples.get(e.file);
      if (e.isLong) longOnes.add(e);
      else if (s != null && s.ready) ready.add(e);
    }
    for (Effect e : longOnes) start(e);
    startWaiting(ready);
  }

  /** The game is over for good: every player is freed. */
  public void release() {
    if (released) return;
    released = true;
    effects.clear();
    byLongPlayer.clear();
    oneShots = 0;
    device.release();
  }

  // --- For tests and diagnostics (the players' thread) ------------------------------

  /** The device stream of an effect id, 0 when it has none. */
  public int streamOf(int id) {
    Effect e = effects.get(id);
    return e == null ? 0 : e.stream;
  }

  /** How many effect ids are known. */
  public int knownEffects() {
    return effects.size();
  }

  public boolean isPaused() {
    return paused;
  }
}
