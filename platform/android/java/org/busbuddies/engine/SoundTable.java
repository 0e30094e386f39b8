package org.busbuddies.engine;

import java.util.ArrayDeque;
import java.util.ArrayList;
import java.util.HashMap;
import java.util.Iterator;
import java.util.List;
import java.util.Map;

/**
 * The sounds the game asked for, by the game's own effect ids, over the
 * platform's players: samples are loaded once per file and may finish loading
 * later, so an effect asked for before its sample is ready starts when it is
 * (unless stopped first). Looping effects stay known until stopped; of the
 * one-shot ones only the last few, which the players can still be playing.
 */
public final class SoundTable {
  /** The platform's players (SoundPool and MediaPlayer on Android). */
  public interface Device {
    /** Starts loading a sample; its id, 0 when the file cannot be loaded. loaded() follows. */
    int load(String file);

    /** A stream of a loaded sample; 0 when none could start. */
    int play(int sample, float volume, boolean loop);

    void stop(int stream);

    void setVolume(int stream, float volume);

    void pauseAll();

    void resumeAll();

    void startMusic(String file, boolean loop, float volume);

    void stopMusic();

    void setMusicVolume(float volume);
  }

  static final int KEPT_ONE_SHOTS = 32;

  private static final class Effect {
    final int id;
    final boolean loop;
    int stream;

    Effect(int id, boolean loop) {
      this.id = id;
      this.loop = loop;
    }
  }

  private final Device device;
  private final Map<String, Integer> samples = new HashMap<>();
  private final Map<Integer, Boolean> ready = new HashMap<>();
  private final Map<Integer, List<Effect>> waiting = new HashMap<>();
  private final Map<Integer, Effect> effects = new HashMap<>();
  private final ArrayDeque<Integer> oneShots = new ArrayDeque<>();
  private float effectsVolume = 1, musicVolume = 1;

  public SoundTable(Device device) {
    this.device = device;
  }

  public synchronized void playMusic(String file, boolean loop) {
    device.startMusic(file, loop, musicVolume);
  }

  public synchronized void stopMusic() {
    device.stopMusic();
  }

  public synchronized void setMusicVolume(float v) {
    musicVolume = v;
    device.setMusicVolume(v);
  }

  public synchronized void playEffect(int id, String file, boolean loop, float volume) {
    effectsVolume = volume;
    Integer sample = samples.get(file);
    if (sample == null) {
      sample = device.load(file);
      samples.put(file, sample);
    }
    if (sample == 0) return;
    Effect e = new Effect(id, loop);
    effects.put(id, e);
    if (!loop) {
      oneShots.addLast(id);
      while (oneShots.size() > KEPT_ONE_SHOTS) effects.remove(oneShots.removeFirst());
    }
    Boolean isReady = ready.get(sample);
    if (isReady == null) {
      waiting.computeIfAbsent(sample, k -> new ArrayList<>()).add(e);
    } else if (isReady) {
      e.stream = device.play(sample, effectsVolume, loop);
    }
  }

  /** The device's word that a sample finished loading (any thread). */
  public synchronized void loaded(int sample, boolean ok) {
    ready.put(sample, ok);
    List<Effect> list = waiting.remove(sample);
    if (list == null || !ok) return;
    for (Effect e : list)
      if (effects.get(e.id) == e) e.stream = device.play(sample, effectsVolume, e.loop);
  }

  public synchronized void stopEffect(int id) {
    Effect e = effects.remove(id);
    if (e == null) return;
    oneShots.remove((Integer) id);
    if (e.stream != 0) device.stop(e.stream);
  }

  public synchronized void stopAllEffects() {
    for (Effect e : effects.values())
      if (e.stream != 0) device.stop(e.stream);
    effects.clear();
    oneShots.clear();
    for (List<Effect> list : waiting.values()) list.clear();
  }

  public synchronized void setEffectsVolume(float v) {
    effectsVolume = v;
    for (Iterator<Effect> it = effects.values().iterator(); it.hasNext(); ) {
      Effect e = it.next();
      if (e.stream != 0) device.setVolume(e.stream, v);
    }
  }

  public synchronized void pauseAll() {
    device.pauseAll();
  }

  public synchronized void resumeAll() {
    device.resumeAll();
  }

  /** The device stream of an effect id, 0 when it has none (tests, diagnostics). */
  public synchronized int streamOf(int id) {
    Effect e = effects.get(id);
    return e == null ? 0 : e.stream;
  }
}
