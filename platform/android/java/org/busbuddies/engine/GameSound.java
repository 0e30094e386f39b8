package org.busbuddies.engine;

/**
 * The library's audio backend calls these (on the GL thread) with its own
 * effect ids; each request goes, in order, to the sound table on the thread
 * that owns the players. The activity hands over its pause and resume, and
 * the end of the game. Without a device nothing is played.
 */
public final class GameSound {
  private static volatile SoundTable table;

  private GameSound() {}

  public static void setDevice(SoundTable.Device device) {
    SoundTable t = device == null ? null : new SoundTable(device);
    if (device != null) device.attach(t);
    table = t;
  }

  public static SoundTable table() {
    return table;
  }

  private interface Request {
    void on(SoundTable t);
  }

  private static void post(final Request r) {
    final SoundTable t = table;
    if (t != null) t.device().run(() -> r.on(t));
  }

  // --- The activity ------------------------------------------------------------------

  /** The activity paused: the music and every stream pause. */
  public static void onActivityPause() {
    post(SoundTable::pause);
  }

  /** The activity resumed: what was playing goes on. */
  public static void onActivityResume() {
    post(SoundTable::resume);
  }

  /** The game ended or its activity went for good: every player is freed; a later game makes new ones. */
  public static void release() {
    post(SoundTable::release);
    table = null;
  }

  // --- Called by the library ---------------------------------------------------------

  static void playMusic(final String file, final boolean loop) {
    post(t -> t.playMusic(file, loop));
  }

  static void stopMusic() {
    post(SoundTable::stopMusic);
  }

  static void setMusicVolume(final float v) {
    post(t -> t.setMusicVolume(v));
  }

  static void prefetchSounds(final String[] files) {
    post(t -> t.prefetch(files));
  }

  /** The sound's length in milliseconds, -1 when unknown (read on the calling thread, once per file). */
  static int soundMillis(String file) {
    SoundTable t = table;
    if (t == null) return -1;
    return (int) Math.min(Integer.MAX_VALUE, t.lengthMillis(file));
  }

  static void playEffect(final int id, final String file, final boolean loop, final float volume) {
    post(t -> t.playEffect(id, file, loop, volume));
  }

  /** A one-shot effect has played to its end by the game's clock. */
  static void effectEnded(final int id) {
    post(t -> t.effectEnded(id));
  }

  static void stopEffect(final int id) {
    post(t -> t.stopEffect(id));
  }

  static void stopAllEffects() {
    post(SoundTable::stopAllEffects);
  }

  static void setEffectsVolume(final float v) {
    post(t -> t.setEffectsVolume(v));
  }

  static void pauseAll() {
    post(SoundTable::pause);
  }

  static void resumeAll() {
    post(SoundTable::resume);
  }
}
