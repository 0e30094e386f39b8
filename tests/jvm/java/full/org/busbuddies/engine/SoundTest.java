package org.busbuddies.engine;

import android.content.res.AssetFileDescriptor;
import android.content.res.AssetManager;
import android.media.MediaPlayer;
import android.media.SoundPool;
import android.os.Looper;
import java.io.ByteArrayOutputStream;
import java.io.IOException;
import java.io.OutputStream;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.List;
import java.util.zip.CRC32;
import java.util.zip.ZipEntry;
import java.util.zip.ZipOutputStream;

/**
 * The engine's sound on the platform's media classes (the stand-in), without
 * the game library: the requests the library makes, from the threads it makes
 * them on, over a package of sounds made here at the rates a real game ships.
 */
public final class SoundTest {
  private static int failures = 0;

  private SoundTest() {}

  private static void expect(boolean ok, String what) {
    if (!ok) {
      System.err.println("FAIL: " + what);
      failures++;
    }
  }

  /** MPEG audio frames with silent data: MPEG-1 Layer III at 44.1 kHz stereo 128 kbit/s, or MPEG-2 at 22.05 kHz mono. */
  static byte[] mp3(double seconds, boolean cd) {
    int perFrame = cd ? 1152 : 576, rate = cd ? 44100 : 22050;
    int length = cd ? 144 * 128_000 / 44100 : 72 * 32_000 / 22050;
    byte[] header = cd ? new byte[] {(byte) 0xFF, (byte) 0xFB, (byte) 0x90, 0x00}
                       : new byte[] {(byte) 0xFF, (byte) 0xF3, 0x40, (byte) 0xC0};
    int frames = (int) Math.ceil(seconds * rate / perFrame);
    ByteArrayOutputStream out = new ByteArrayOutputStream();
    for (int i = 0; i < frames; i++) {
      out.write(header, 0, 4);
      out.write(new byte[length - 4], 0, length - 4);
    }
    return out.toByteArray();
  }

  private static void store(ZipOutputStream zip, String name, byte[] data) throws IOException {
    ZipEntry e = new ZipEntry("assets/" + name);
    e.setMethod(ZipEntry.STORED);
    e.setSize(data.length);
    CRC32 crc = new CRC32();
    crc.update(data);
    e.setCrc(crc.getValue());
    zip.putNextEntry(e);
    zip.write(data);
    zip.closeEntry();
  }

  private static long count(List<String> calls, String prefix) {
    return calls.stream().filter(c -> c.startsWith(prefix)).count();
  }

  /** Runs the request on a thread of its own, as a GL thread made for a new activity would. */
  private static void onNewThread(Runnable r) throws InterruptedException {
    Thread t = new Thread(r, "GLThread-" + System.nanoTime());
    t.start();
    t.join();
    Looper.simAwaitIdle();
  }

  public static void main(String[] args) throws Exception {
    Path dir = Files.createTempDirectory("bb-sound");
    Path apk = dir.resolve("sounds.apk");
    try (OutputStream file = Files.newOutputStream(apk); ZipOutputStream zip = new ZipOutputStream(file)) {
      store(zip, " bus start.mp3", mp3(12, true));  // Traffic Rules' engine: 2.1 MB decoded
      store(zip, "music.mp3", mp3(30, true));
      store(zip, "tap.mp3", mp3(0.5, false));
      store(zip, "engine loop.mp3", mp3(1, false));
      store(zip, "broken.mp3", new byte[] {1, 2, 3, 4, 5});
    }
    AssetManager assets = AssetManager.simOpen(apk);
    AssetFileDescriptor.simFailCloses(true);  // nothing may depend on a descriptor closing cleanly

    GameSound.setDevice(new AndroidSound(assets));
    SoundTable table = GameSound.table();

    // Lengths, read from the files on the asking thread.
    expect(Math.abs(GameSound.soundMillis(" bus start.mp3") - 12_000) < 30, "a 12 s sound is 12 s long: "
        + GameSound.soundMillis(" bus start.mp3"));
    expect(GameSound.soundMillis("broken.mp3") == -1 && GameSound.soundMillis("gone.mp3") == -1,
        "an unreadable or missing sound has no length");

    // The screen's sounds are loaded ahead; the long one is left to a streaming player.
    onNewThread(() -> {
      GameSound.playMusic("music.mp3", true);
      GameSound.prefetchSounds(new String[] {"tap.mp3", "engine loop.mp3", " bus start.mp3", "broken.mp3"});
    });
    SoundPool.simCompleteLoads();
    List<String> pool = SoundPool.simCalls();
    expect(count(pool, "load tap.mp3") == 1 && count(pool, "load engine loop.mp3") == 1
        && count(pool, "load  bus start.mp3") == 0, "short sounds loaded ahead, the long one not " + pool);

    // A long sound plays to its end, not cut where a sample would be.
    onNewThread(() -> GameSound.playEffect(1, " bus start.mp3", false, 1f));
    expect(MediaPlayer.simPlayers().contains(" bus start.mp3 STARTED"), "the long sound streams "
        + MediaPlayer.simPlayers());
    MediaPlayer.simAdvance(11.5);
    Looper.simAwaitIdle();
    expect(MediaPlayer.simPlayers().contains(" bus start.mp3 STARTED"), "still playing at 11.5 s");
    MediaPlayer.simAdvance(0.6);
    Looper.simAwaitIdle();
    expect(!MediaPlayer.simPlayers().toString().contains("bus start") && table.knownEffects() == 0,
        "ended at 12 s, its player freed and its id forgotten " + MediaPlayer.simPlayers());
    SoundPool direct = new SoundPool.Builder().setMaxStreams(1).build();
    AssetFileDescriptor fd = assets.openFd(" bus start.mp3");
    direct.load(fd, 1);
    try {
      fd.close();
    } catch (IOException expected) {
      // closes fail throughout this test
    }
    SoundPool.simCompleteLoads();
    double held = SoundPool.simHeldSeconds(" bus start.mp3");
    expect(held > 5.5 && held < 5.8, "a sample of it would hold only " + held + " s");
    direct.release();

    // A loop keeps its stream through a flood of one-shots in the pool's 16.
    onNewThread(() -> {
      GameSound.playEffect(2, "engine loop.mp3", true, 1f);
      for (int id = 3; id < 43; id++) GameSound.playEffect(id, "tap.mp3", false, 1f);
    });
    List<String> streams = SoundPool.simStreams();
    expect(streams.size() == 16 && streams.stream().filter(s -> s.startsWith("engine loop.mp3")).count() == 1,
        "16 streams, the loop among them " + streams);

    // Background: the music, the streaming players and every stream pause; on return what
    // played goes on, and a loop asked for meanwhile starts.
    onNewThread(() -> GameSound.playEffect(43, " bus start.mp3", true, 1f));
    GameSound.onActivityPause();
    Looper.simAwaitIdle();
    expect(MediaPlayer.simPlayers().contains("music.mp3 PAUSED")
        && MediaPlayer.simPlayers().contains(" bus start.mp3 PAUSED")
        && SoundPool.simStreams().stream().allMatch(s -> s.endsWith(", paused")),
        "everything paused " + MediaPlayer.simPlayers() + " " + SoundPool.simStreams());
    onNewThread(() -> GameSound.playEffect(44, "engine loop.mp3", true, 1f));
    expect(SoundPool.simStreams().stream().allMatch(s -> s.endsWith(", paused")), "nothing new starts meanwhile");
    long pauses = count(MediaPlayer.simCalls(), "pause");
    for (int i = 0; i < 600; i++) {
      GameSound.onActivityResume();
      GameSound.onActivityPause();
    }
    GameSound.onActivityResume();
    Looper.simAwaitIdle();
    expect(count(MediaPlayer.simCalls(), "pause") - pauses == 2 * 600, "each cycle pauses both players once");
    expect(MediaPlayer.simPlayers().contains("music.mp3 STARTED")
        && MediaPlayer.simPlayers().contains(" bus start.mp3 STARTED")
        && SoundPool.simStreams().stream().noneMatch(s -> s.endsWith(", paused"))
        && SoundPool.simStreams().stream().filter(s -> s.startsWith("engine loop.mp3")).count() == 2,
        "all goes on after the storm " + MediaPlayer.simPlayers() + " " + SoundPool.simStreams());

    // A failing player: the music starts again (three times at most), a long effect ends.
    MediaPlayer.simFailAll();
    Looper.simAwaitIdle();
    expect(MediaPlayer.simPlayers().equals(List.of("music.mp3 STARTED")), "the music recovers, the broken loop goes "
        + MediaPlayer.simPlayers());
    onNewThread(() -> GameSound.stopEffect(43));  // its player is gone: nothing to stop
    for (int i = 0; i < 3; i++) {
      MediaPlayer.simFailAll();
      Looper.simAwaitIdle();
    }
    expect(MediaPlayer.simPlayers().isEmpty(), "a music that keeps failing is given up " + MediaPlayer.simPlayers());
    onNewThread(() -> GameSound.playMusic("music.mp3", true));
    expect(MediaPlayer.simPlayers().equals(List.of("music.mp3 STARTED")), "a new track asked for plays again");

    // The end of the game: every player is freed, and the sound thread ends.
    GameSound.release();
    Looper.simAwaitIdle();
    GameSound.playEffect(50, "tap.mp3", false, 1f);
    expect(GameSound.table() == null && MediaPlayer.simPlayers().isEmpty() && SoundPool.simStreams().isEmpty()
        && SoundPool.simCalls().get(SoundPool.simCalls().size() - 1).equals("release"), "all freed at the end");
    // The sound thread ends (one that never does keeps this test waiting until its time-out).
    for (Thread t : Thread.getAllStackTraces().keySet())
      if (t.getName().equals("busbuddies-sound")) t.join();

    if (failures > 0) System.exit(1);
    System.out.println("ok");
  }
}
