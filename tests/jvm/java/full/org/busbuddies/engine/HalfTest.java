package org.busbuddies.engine;

import java.io.ByteArrayInputStream;
import java.io.FileNotFoundException;
import java.io.IOException;
import java.io.InputStream;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.Locale;

/** The plain classes of the engine's Java half, without the game library. */
public final class HalfTest {
  private static int failures = 0;

  private HalfTest() {}

  private static void expect(Object got, Object want, String what) {
    if (!String.valueOf(got).equals(String.valueOf(want))) {
      System.err.println("FAIL: " + what + "\n  got  " + got + "\n  want " + want);
      failures++;
    }
  }

  /** Natives that write down what they were called with. */
  static final class Recorder implements GameLoop.Natives {
    final List<String> calls = new ArrayList<>();
    boolean ended, takesBack;

    public void init(int w, int h) {
      calls.add("init " + w + "x" + h);
    }

    public void resize(int w, int h) {
      calls.add("resize " + w + "x" + h);
    }

    public boolean takesBackKey() {
      return takesBack;
    }

    public void render() {
      calls.add("render");
    }

    public void pause() {
      calls.add("pause");
    }

    public void resume() {
      calls.add("resume");
    }

    public void touchesBegin(int id, float x, float y) {
      calls.add("begin " + id + " " + (int) x + "," + (int) y);
    }

    public void touchesMove(int[] ids, float[] xs, float[] ys) {
      calls.add("move " + Arrays.toString(ids));
    }

    public void touchesEnd(int id, float x, float y) {
      calls.add("end " + id + " " + (int) x + "," + (int) y);
    }

    public void touchesCancel(int[] ids, float[] xs, float[] ys) {
      calls.add("cancel " + Arrays.toString(ids));
    }

    public boolean keyDown(int keyCode) {
      calls.add("key " + keyCode);
      return true;
    }

    public boolean hasEnded() {
      return ended;
    }
  }

  // --- Touches --------------------------------------------------------------------
  // An event is "ACTION INDEX ID..." (each finger at x = 10 * id, y = 10 * id + 1),
  // or "on" / "off" for the game switching multi-touch.
  private static final String[][] TOUCH_CASES = {
    {"off: the second finger is not seen",
      "0 0 0|5 1 0 1|2 0 0 1|6 1 0 1|2 0 0|1 0 0",
      "begin 0 0,1|move [0]|move [0]|end 0 0,1"},
    {"on: both fingers",
      "on|0 0 0|5 1 0 1|2 0 0 1|6 1 0 1|2 0 0|1 0 0",
      "begin 0 0,1|begin 1 10,11|move [0, 1]|end 1 10,11|move [0]|end 0 0,1"},
    {"off: once the first finger lifts, the second stays unseen until all lift",
      "0 0 5|5 1 5 7|6 0 5 7|2 0 7|1 0 7|0 0 7|1 0 7",
      "begin 5 50,51|end 5 50,51|begin 7 70,71|end 7 70,71"},
    {"off: a cancel cancels the finger that counts",
      "0 0 0|5 1 0 1|3 0 0 1",
      "begin 0 0,1|cancel [0]"},
    {"switched on with a finger down: the next finger counts",
      "0 0 0|on|5 1 0 1|2 0 0 1|off|5 2 0 1 2|6 1 0 1 2|1 0 0",
      "begin 0 0,1|begin 1 10,11|move [0, 1]|end 1 10,11|end 0 0,1"},
    {"an index past the fingers is ignored", "5 3 0 1", ""},
  };

  private static void touches() {
    for (String[] c : TOUCH_CASES) {
      TouchRouter router = new TouchRouter();
      Recorder out = new Recorder();
      for (String event : c[1].split("\\|")) {
        if (event.equals("on") || event.equals("off")) {
          router.setMultiTouch(event.equals("on"));
          continue;
        }
        String[] f = event.split(" ");
        int n = f.length - 2;
        int[] ids = new int[n];
        float[] xs = new float[n], ys = new float[n];
        for (int i = 0; i < n; i++) {
          ids[i] = Integer.parseInt(f[i + 2]);
          xs[i] = 10 * ids[i];
          ys[i] = 10 * ids[i] + 1;
        }
        router.route(Integer.parseInt(f[0]), Integer.parseInt(f[1]), ids, xs, ys, out);
      }
      expect(String.join("|", out.calls), c[2], "touches, " + c[0]);
    }
  }

  // --- Loop -----------------------------------------------------------------------

  private static void loop() {
    Recorder n = new Recorder();
    int[] endedRuns = {0};
    GameLoop loop = new GameLoop(n, () -> endedRuns[0]++, game -> n.calls.add(game ? "back: game" : "back: host"));
    loop.resume();  // a new activity's resume comes before its context
    loop.drawFrame();  // no context yet
    loop.surfaceChanged(100, 50);  // a size before any context
    loop.surfaceCreated();
    loop.surfaceChanged(160, 120);
    loop.drawFrame();  // launching: the back key is the host's
    n.takesBack = true;
    loop.surfaceChanged(200, 120);  // resized: same context
    loop.surfaceChanged(200, 120);  // the surface made again at the same size
    loop.drawFrame();
    loop.drawFrame();
    loop.pause();
    loop.resume();
    loop.surfaceCreated();  // context lost and made again, at another size
    loop.surfaceChanged(120, 160);
    loop.surfaceChanged(160, 120);
    n.ended = true;
    loop.drawFrame();
    loop.drawFrame();
    loop.surfaceCreated();
    loop.surfaceChanged(100, 100);  // after the end: nothing
    expect(String.join("|", n.calls),
        "resume|init 160x120|render|resize 200x120|render|back: game|render|pause|resume|init 120x160"
            + "|resize 160x120|render|back: host",
        "loop: init per new context, every size change, the back key's owner, nothing after the end");
    expect(endedRuns[0], 1, "loop: the end is reported once");
    expect(loop.takesBackKey(), false, "loop: after the end the back key is the host's");

    // Frames asked for at these times (ms) wait this long (ms).
    long f = GameLoop.FRAME_NANOS;
    long[][] pacing = {{0, 0}, {5, 12}, {17, 16}, {30, 20}, {100, 0}, {101, 16}};
    GameLoop paced = new GameLoop(new Recorder(), null);
    StringBuilder got = new StringBuilder(), want = new StringBuilder();
    for (long[] p : pacing) {
      long wait = paced.waitBeforeFrame(p[0] * 1_000_000L);
      got.append(Math.round(wait / 1e6)).append(' ');
      want.append(p[1]).append(' ');
    }
    expect(got, want, "loop: at most 60 frames a second, a late frame starts the count again (frame " + f + " ns)");
  }

  // --- Sounds ---------------------------------------------------------------------

  /** Players that write down what they were asked; "long*" files are too long for a sample, "bad*" unreadable. */
  static final class Device implements SoundTable.Device {
    final List<String> calls = new ArrayList<>();
    SoundTable table;
    int samples = 0, streams = 100, players = 500;

    public void attach(SoundTable t) {
      table = t;
    }

    public void run(Runnable task) {
      task.run();
    }

    public SoundTable.Info probe(String file) {
      if (file.startsWith("bad")) return null;
      return file.startsWith("long") ? new SoundTable.Info(12_000, 2_116_800) : new SoundTable.Info(500, 22_050);
    }

    public int load(String file) {
      calls.add("load " + file);
      return ++samples;
    }

    public void unload(int sample) {
      calls.add("unload " + sample);
    }

    public int play(int sample, float volume, boolean loop, int priority) {
      calls.add("play " + sample + (loop ? " loop" : "") + " at " + volume + " p" + priority + " -> " + ++streams);
      return streams;
    }

    public void stop(int stream) {
      calls.add("stop " + stream);
    }

    public void setVolume(int stream, float volume) {
      calls.add("volume " + stream + " " + volume);
    }

    public int startLong(String file, float volume, boolean loop) {
      calls.add("long " + file + (loop ? " loop" : "") + " -> " + ++players);
      return players;
    }

    public void stopLong(int player) {
      calls.add("stop long " + player);
    }

    public void setLongVolume(int player, float volume) {
      calls.add("volume long " + player + " " + volume);
    }

    public void pauseAll() {
      calls.add("pause all");
    }

    public void resumeAll() {
      calls.add("resume all");
    }

    public void startMusic(String file, boolean loop, float volume) {
      calls.add("music " + file + (loop ? " loop" : "") + " at " + volume);
    }

    public void stopMusic() {
      calls.add("music stop");
    }

    public void setMusicVolume(float volume) {
      calls.add("music volume " + volume);
    }

    public void release() {
      calls.add("release");
    }

    String take() {
      String out = String.join("|", calls);
      calls.clear();
      return out;
    }
  }

  private static void sounds() {
    Device d = new Device();
    SoundTable t = new SoundTable(d);
    d.attach(t);
    t.setMusicVolume(0.5f);
    t.playMusic("m.mp3", true);
    t.playEffect(1, "a.mp3", true, 1f);  // sample 1 still loading
    t.playEffect(2, "a.mp3", false, 1f);
    t.stopEffect(2);  // stopped before its sample is ready: never starts
    t.playEffect(3, "bad.mp3", false, 1f);
    t.loaded(1, true);
    t.playEffect(4, "a.mp3", false, 1f);  // ready: at once
    t.setEffectsVolume(0f);
    t.stopEffect(1);
    t.stopEffect(1);  // a second stop of the same id
    t.stopEffect(99);  // never played
    expect(d.take(),
        "music volume 0.5|music m.mp3 loop at 0.5|load a.mp3|load bad.mp3|play 1 loop at 1.0 p2 -> 101"
            + "|play 1 at 1.0 p1 -> 102|volume 101 0.0|volume 102 0.0|stop 101",
        "sounds: loading, stop before start, ids to streams, loops at the higher priority, volume");

    // Asked for while loading: the loop, and of the one-shots only the newest still wanted.
    t.playEffect(10, "b.mp3", false, 1f);
    t.playEffect(11, "b.mp3", false, 1f);
    t.playEffect(12, "b.mp3", true, 1f);
    t.playEffect(13, "c.mp3", false, 1f);
    t.effectEnded(13);  // its time passed before its sample was ready
    t.loaded(3, true);
    t.loaded(4, true);
    expect(d.take(), "load b.mp3|load c.mp3|play 3 at 1.0 p1 -> 103|play 3 loop at 1.0 p2 -> 104",
        "sounds: a late load plays what is still wanted, no burst");
    expect(t.streamOf(10) + " " + t.knownEffects(), "0 4", "sounds: the older waiting one-shot is dropped");

    // 10,000 one-shots, each ended by the library: the table stays small; a loop stays stoppable.
    for (int id = 100; id < 10_100; id++) {
      t.playEffect(id, "b.mp3", false, 1f);
      if (id > 110) t.effectEnded(id - 10);
    }
    expect(t.knownEffects(), 4 + 11, "sounds: ended one-shots are forgotten");
    for (int id = 20_000; id < 21_000; id++) t.playEffect(id, "b.mp3", false, 1f);  // ends never reported
    expect(t.knownEffects() <= SoundTable.MAX_ONE_SHOTS + 2, true, "sounds: one-shots without ends are capped");
    d.take();
    t.stopEffect(12);
    expect(d.take(), "stop 104", "sounds: the loop outlives every one-shot");
    t.stopAllEffects();
    expect(t.knownEffects(), 0, "sounds: stop-all forgets everything");
    d.take();

    // Too long for a sample: a streaming player, forgotten when it ends.
    t.playEffect(30, "long engine.mp3", true, 1f);
    t.playEffect(31, "long horn.mp3", false, 1f);
    t.longEnded(502);
    t.stopEffect(31);  // already over: nothing to stop
    t.setEffectsVolume(0.5f);
    t.stopEffect(30);
    expect(d.take(), "long long engine.mp3 loop -> 501|long long horn.mp3 -> 502|volume long 501 0.5|stop long 501",
        "sounds: long sounds stream");

    // In the background nothing starts; on return what is still wanted does, once.
    t.playEffect(40, "a.mp3", true, 1f);
    t.pause();
    t.pause();
    t.playEffect(41, "b.mp3", false, 1f);
    t.playEffect(42, "long x.mp3", true, 1f);
    t.playEffect(43, "a.mp3", false, 1f);
    t.stopEffect(43);
    t.resume();
    t.resume();
    expect(d.take(), "play 1 loop at 1.0 p2 -> " + (d.streams - 1) + "|pause all|resume all|long long x.mp3 loop -> 503"
        + "|play 3 at 1.0 p1 -> " + d.streams, "sounds: pause and resume, each once");

    // Loaded ahead; a later list replaces what the one before the last loaded and was never played.
    t.prefetch(new String[] {"d.mp3", "e.mp3", "long y.mp3", null});
    t.playEffect(50, "d.mp3", false, 1f);  // sample still loading: it counts as played when it starts
    t.loaded(5, true);
    t.loaded(6, true);
    t.prefetch(new String[] {"f.mp3", "a.mp3"});
    t.prefetch(new String[] {"d.mp3", "e.mp3"});  // e is kept from the list before
    expect(d.take(), "unload 2|unload 4|load d.mp3|load e.mp3|play 5 at 1.0 p1 -> " + d.streams + "|load f.mp3",
        "sounds: prefetch loads ahead and keeps the list before");
    t.prefetch(new String[] {"g.mp3"});
    t.prefetch(new String[] {"h.mp3"});
    expect(d.take(), "unload 7|load g.mp3|unload 6|load h.mp3", "sounds: what two lists ago loaded and never played goes");

    t.release();
    t.playEffect(60, "a.mp3", false, 1f);
    t.playMusic("m.mp3", true);
    expect(d.take(), "release", "sounds: nothing after the release");
  }

  // --- Host hand-over -------------------------------------------------------------

  private static void host() {
    Object[][] values = {
      {null, null}, {true, "btrue"}, {26, "i26"}, {0.8f, "f0.8"}, {Float.NaN, "fNaN"},
      {Float.POSITIVE_INFINITY, "fInfinity"}, {5L, "?Long"}, {"true", "?String"}, {0.8, "?Double"},
    };
    for (Object[] v : values) expect(GameHost.encode(v[0]), v[1], "settings value " + v[0]);
    String[][] codes = {{"fr", "fr"}, {"iw", "he"}, {"in", "id"}, {"ji", "yi"}, {"", ""}};
    for (String[] c : codes) expect(GameHost.languageCode(new Locale(c[0])), c[1], "language " + c[0]);

    GameHost.Assets assets =
        name -> {
          switch (name) {
            case "ok.png":
              return new ByteArrayInputStream(new byte[] {1, 2, 3});
            case "big.png":
              return new ByteArrayInputStream(new byte[11]);
            case "broken.png":
              return new InputStream() {
                int left = 2;

                public int read() throws IOException {
                  if (left-- > 0) return 7;
                  throw new IOException("CRC mismatch");
                }
              };
            default:
              throw new FileNotFoundException(name);
          }
        };
    GameHost.use(assets, key -> null);
    expect(Arrays.toString((byte[]) GameHost.readAsset("ok.png", 10)), "[1, 2, 3]", "asset read whole");
    expect(GameHost.readAsset("big.png", 10), "larger than 10 bytes", "asset over the limit");
    expect(GameHost.readAsset("broken.png", 10), "read error: CRC mismatch", "asset that fails halfway");
    expect(GameHost.readAsset("gone.png", 10), null, "missing asset");
    expect(GameHost.hasAsset("ok.png") + " " + GameHost.hasAsset("gone.png"), "true false", "assets that exist");
  }

  public static void main(String[] args) {
    touches();
    loop();
    sounds();
    host();
    if (failures > 0) System.exit(1);
    System.out.println("ok");
  }
}
