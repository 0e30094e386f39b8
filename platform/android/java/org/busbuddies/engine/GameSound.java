package org.busbuddies.engine;

/**
 * The library's audio backend calls these (on the GL thread) with its own
 * effect ids; they go to the sound table over the device the activity set.
 * Without a device nothing is played.
 */
public final class GameSound {
  private static volatile SoundTable table;

  private GameSound() {}

  public static void setDevice(SoundTable.Device device) {
    table = device == null ? null : new SoundTable(device);
  }

  public static SoundTable table() {
    return table;
  }

  static void playMusic(String file, boolean loop) {
    SoundTable t = table;
    if (t != null) t.playMusic(file, loop);
  }

  static void stopMusic() {
    SoundTable t = table;
    if (t != null) t.stopMusic();
  }

  static void setMusicVolume(float v) {
    SoundTable t = table;
    if (t != null) t.setMusicVolume(v);
  }

  static void playEffect(int id, String file, boolean loop, float volume) {
    SoundTable t = table;
    if (t != null) t.playEffect(id, file, loop, volume);
  }

  static void stopEffect(int id) {
    SoundTable t = table;
    if (t != null) t.stopEffect(id);
  }

  static void stopAllEffects() {
    SoundTable t = table;
    if (t != null) t.stopAllEffects();
  }

  static void setEffectsVolume(float v) {
    SoundTable t = table;
    if (t != null) t.setEffectsVolume(v);
  }

  static void pauseAll() {
    SoundTable t = table;
    if (t != null) t.pauseAll();
  }

  static void resumeAll() {
    SoundTable t = table;
    if (t != null) t.resumeAll();
  }
}
