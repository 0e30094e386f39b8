package org.busbuddies.test;

import android.content.Context;
import android.content.SharedPreferences;
import android.media.MediaPlayer;
import android.media.SoundPool;
import android.opengl.GLSurfaceView;
import android.view.MotionEvent;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.Arrays;
import java.util.List;
import java.util.Locale;
import org.busbuddies.app.AndroidJNI;
import org.busbuddies.app.BusBuddiesActivity;
import org.busbuddies.engine.GameActivity;
import org.busbuddies.engine.GameGLSurfaceView;
import org.busbuddies.engine.GameLoop;
import org.busbuddies.engine.GameSound;

/**
 * The game as an Android app runs it: the application's activity on the
 * engine's, the assets in a package laid out like an APK, the settings in
 * shared preferences, the files directory and language from the platform,
 * sound through the media classes, every input through the surface view.
 * The current directory is "/" and no BB_ variable is set.
 *
 * <p>AppTest SCENARIO APK DATA_DIR
 */
public final class AppTest {
  private static final int W = 160, H = 120;
  private static BusBuddiesActivity activity;
  private static GLSurfaceView view;

  private AppTest() {}

  private static void check(boolean ok, String what) {
    if (!ok) {
      System.err.println("FAIL: " + what + " (host calls " + HostLog.calls() + ")");
      System.exit(1);
    }
  }

  /** n turns of the GL thread, then what was handed to the UI thread and the finished sound loads. */
  private static void turns(int n) throws InterruptedException {
    view.simFrames(n);
    activity.simRunUiTasks();
    SoundPool.simCompleteLoads();
  }

  /** Frames for s seconds of game time. */
  private static void play(double s) throws InterruptedException {
    double end = Probe.gameTime() + s - 1e-4;
    int left = (int) Math.ceil(s * 60) + 5;
    while (Probe.gameTime() < end) {
      check(left-- > 0, "game time advances (" + Probe.gameTime() + " s on " + Probe.runningScreen() + ")");
      turns(1);
    }
  }

  /** A touch event at design points (origin bottom left), delivered in surface pixels (origin top left). */
  private static void touch(int action, int index, int[] ids, float[] xs, float[] ys) {
    float[] px = new float[xs.length], py = new float[ys.length];
    for (int i = 0; i < xs.length; i++) {
      px[i] = xs[i] * W / 1024f;
      py[i] = (768f - ys[i]) * H / 768f;
    }
    check(activity.simTouch(MotionEvent.simObtain(action, index, ids, px, py)), "the surface takes touches");
  }

  private static void tap(float x, float y) throws InterruptedException {
    touch(MotionEvent.ACTION_DOWN, 0, new int[] {0}, new float[] {x}, new float[] {y});
    turns(1);
    touch(MotionEvent.ACTION_UP, 0, new int[] {0}, new float[] {x}, new float[] {y});
    turns(1);
  }

  private static void tapTag(int tag) throws InterruptedException {
    float[] box = Probe.boxOfTag(tag);
    check(box != null, "a node tagged " + tag + " on " + Probe.runningScreen());
    tap(box[0] + box[2] / 2, box[1] + box[3] / 2);
  }

  private static long warningsWith(String text) {
    return Arrays.stream(Probe.warnings()).filter(w -> w.contains(text)).count();
  }

  private static int count(List<String> calls, String call) {
    return (int) calls.stream().filter(call::equals).count();
  }

  private static String last(List<String> calls, String prefix) {
    for (int i = calls.size() - 1; i >= 0; i--) if (calls.get(i).startsWith(prefix)) return calls.get(i);
    return "";
  }

  /** From the title (buttons in place) through the map into Bus Race, then its settings panel's share item. */
  private static void shareFromBusRace() throws InterruptedException {
    tap(530, 255);  // Play
    play(2.5);
    check(Probe.runningScreen().equals("Level_Screen"), "Play leads to the map, not " + Probe.runningScreen());
    tap(462, 717);  // spot 8
    play(5.5);
    check(Probe.runningScreen().equals("Phase9"), "spot 8 leads to Bus Race, not " + Probe.runningScreen());
    tapTag(1000);  // the settings item unfolds the row
    play(2.5);
    tapTag(1004);  // share
    turns(2);
  }

  private static void deleteTree(Path dir) throws java.io.IOException {
    if (!java.nio.file.Files.exists(dir)) return;
    try (var paths = java.nio.file.Files.walk(dir)) {
      for (Path p : paths.sorted(java.util.Comparator.reverseOrder()).toList()) java.nio.file.Files.delete(p);
    }
  }

  public static void main(String[] args) throws Exception {
    String scenario = args[0];
    Path apk = Paths.get(args[1]), data = Paths.get(args[2]);
    check(System.getProperty("user.dir").equals("/"), "the current directory is /");
    check(System.getenv().keySet().stream().noneMatch(k -> k.startsWith("BB_")), "no BB_ variables");

    Locale.setDefault(scenario.equals("app") ? Locale.FRENCH : Locale.ENGLISH);
    GameLoop.setClock(
        new GameLoop.Clock() {
          long now = 0;

          @Override
          public long nanoTime() {
            return now += GameLoop.FRAME_NANOS;
          }

          @Override
          public void waitNanos(long nanos) {
            throw new AssertionError("a frame waited although it was due");
          }
        });
    deleteTree(data);  // a picture left by an earlier run must not count
    Context.simInstall(apk, data);
    GLSurfaceView.simSurfaceSize(W, H);
    Path filesDir = data.resolve("files");
    AndroidJNI.filesDir = filesDir;

    activity = new BusBuddiesActivity();  // loads the game library
    System.loadLibrary("busbuddies_probe");
    SharedPreferences.Editor prefs = GameActivity.gameSettings(activity).edit();
    switch (scenario) {
      case "settings" -> prefs.putBoolean("IsLocalAppLanguage", true).putInt("MyMultiLanguageID", 26)
          .putBoolean("isAdLoaded", true).putFloat("AdScaleRatio", 0.8f);
      case "bad" -> prefs.putBoolean("IsLocalAppLanguage", true).putString("MyMultiLanguageID", "26")
          .putInt("isAdLoaded", 1).putFloat("AdScaleRatio", Float.NaN);
      default -> {}
    }
    prefs.apply();

    activity.simLaunch();
    view = (GLSurfaceView) activity.simContent();
    turns(1);  // the context is made: the launch starts, its frames blank while the title's files decode
    view.queueEvent(Probe::waitForLaunch);  // the next frame builds the title and is the game's first
    view.queueEvent(Probe::useFixedClock);
    play(1);
    check(Probe.runningScreen().equals("Main_Screen"), "the title screen runs, not " + Probe.runningScreen());
    check(Probe.writablePath().equals(filesDir.toString()), "the files directory is the writable one, not "
        + Probe.writablePath());

    switch (scenario) {
      case "app" -> {
        check(HostLog.count("call_multilang:19") == 1, "a French device reports 19");
        check(Probe.drawsWithGL(), "frames are drawn");
        check(Probe.warnings().length == 0, "the title screen's files all come from the package: "
            + Arrays.toString(Probe.warnings()));
        check(MediaPlayer.simCalls().contains("start ZBR_MainScreen.mp3 loop"), "the music plays from the package "
            + MediaPlayer.simCalls());

        // Background: volumes 0, the players paused, no frames; foreground: what played goes on at volume 1.
        double before = Probe.gameTime();
        activity.simPause();
        turns(3);
        List<String> music = MediaPlayer.simCalls();
        check(last(music, "volume").equals("volume 0.0"), "music silent in the background " + music);
        check(MediaPlayer.simPlayers().equals(List.of("ZBR_MainScreen.mp3 PAUSED")), "the music paused "
            + MediaPlayer.simPlayers());
        check(last(SoundPool.simCalls(), "auto").equals("autoPause"), "the effects paused " + SoundPool.simCalls());
        check(Probe.gameTime() == before, "no frames in the background");
        activity.simResume();
        turns(1);
        check(last(MediaPlayer.simCalls(), "volume").equals("volume 1.0"), "music back at 1 " + MediaPlayer.simCalls());
        check(MediaPlayer.simPlayers().equals(List.of("ZBR_MainScreen.mp3 STARTED")), "the same music goes on "
            + MediaPlayer.simPlayers());

        // A storm of background and foreground: each pauses and resumes the players once.
        int pauses = count(MediaPlayer.simCalls(), "pause"), autoPauses = count(SoundPool.simCalls(), "autoPause");
        int autoResumes = count(SoundPool.simCalls(), "autoResume");
        for (int i = 0; i < 600; i++) {
          activity.simPause();
          turns(1);
          activity.simResume();
          turns(1);
        }
        check(count(MediaPlayer.simCalls(), "pause") - pauses == 600
            && count(SoundPool.simCalls(), "autoPause") - autoPauses == 600
            && count(SoundPool.simCalls(), "autoResume") - autoResumes == 600,
            "600 cycles pause and resume the players 600 times");
        check(MediaPlayer.simPlayers().equals(List.of("ZBR_MainScreen.mp3 STARTED"))
            && last(MediaPlayer.simCalls(), "volume").equals("volume 1.0"), "the music goes on at 1 after the storm "
            + MediaPlayer.simPlayers());

        // 10,000 button sounds at once: each id is forgotten once its 0.3 s have passed, here
        // and on the Java side, so memory stays bounded.
        int tracked = Probe.trackedEffects(), known = GameSound.table().knownEffects();
        int[] started = {0};
        view.queueEvent(() -> started[0] = Probe.playEffects("other button.mp3", 10_000));
        turns(1);
        check(started[0] == 10_000 && Probe.trackedEffects() >= 10_000, "10,000 effects play " + started[0]);
        play(0.5);
        check(Probe.trackedEffects() <= tracked && GameSound.table().knownEffects() <= known,
            "ended effects are forgotten: " + Probe.trackedEffects() + " ids, " + GameSound.table().knownEffects()
                + " in the Java table");
        check(SoundPool.simStreams().size() <= 16, "at most 16 streams " + SoundPool.simStreams());

        // Multi-touch off: a second finger on Play is not seen.
        play(10.5);
        int[] two = {0, 1};
        float[] xs = {100, 530}, ys = {420, 255};
        touch(MotionEvent.ACTION_DOWN, 0, new int[] {0}, new float[] {100}, new float[] {420});
        touch(MotionEvent.ACTION_POINTER_DOWN, 1, two, xs, ys);
        turns(1);
        touch(MotionEvent.ACTION_POINTER_UP, 1, two, xs, ys);
        touch(MotionEvent.ACTION_UP, 0, new int[] {0}, new float[] {100}, new float[] {420});
        play(1.5);
        check(Probe.runningScreen().equals("Main_Screen"), "the second finger pressed nothing");

        int poolMark = SoundPool.simCalls().size();
        shareFromBusRace();
        check(HostLog.count("showInterstitialAd") == 1, "the map's advertisement request reached the UI thread");
        check(GameGLSurfaceView.isMultiTouchOn(), "Bus Race switched multi-touch on");
        check(HostLog.count("SaveImageAndroidJNI:Image_Save.png") == 1 && HostLog.count("picture:written") == 1,
            "the picture is in the files directory when the host is asked to share it");
        check(Math.abs(Probe.sceneScaleY() - 1f) < 1e-6, "no advertisement: full height");

        // The panel's button sound: each press stops the one before by its id, unless it has
        // ended (0.3 s long, the presses 2.5 s apart): an ended sound is forgotten.
        List<String> all = SoundPool.simCalls(), pool = all.subList(poolMark, all.size());
        String load = all.stream().filter(c -> c.startsWith("load other button.mp3")).reduce((a, b) -> b).orElse("");
        check(!load.isEmpty(), "the button sound is loaded from the package " + all);
        String sample = load.substring(load.lastIndexOf(' ') + 1);
        List<String> plays = pool.stream().filter(c -> c.startsWith("play " + sample + " ")).toList();
        check(plays.size() == 2, "the button sound played for each press " + pool);
        check(!pool.contains("stop " + plays.get(0).split(" ")[3]), "the ended first sound was not stopped " + pool);

        // Context lost and made again.
        view.simLoseContext();
        turns(2);
        check(Probe.notificationCount("event_come_to_foreground") == 1, "GL state restored");
        check(HostLog.count("call_multilang:19") == 1, "no second launch");
        check(Probe.runningScreen().equals("Phase9"), "the same screen runs");
      }
      case "settings" -> {
        check(HostLog.count("call_multilang:26") == 1, "the stored language 26 wins");
        check(HostLog.count("getCurrentLanguage") == 0, "the device language is not asked");
        play(10.5);
        shareFromBusRace();
        check(HostLog.count("picture:written") == 1, "the picture is in the files directory when shared");
        check(Math.abs(Probe.sceneScaleY() - 0.8f) < 1e-6, "the screen at 80 % height, scale " + Probe.sceneScaleY());
        check(Probe.warnings().length == 0, "no warnings " + Arrays.toString(Probe.warnings()));

        // The activity goes and a new one comes (the process lives on): the
        // game goes on where it was, on the new surface.
        String screen = Probe.runningScreen();
        activity.simPause();
        turns(1);
        activity = new BusBuddiesActivity();
        activity.simLaunch();
        view = (GLSurfaceView) activity.simContent();
        play(1);  // fails unless frames come again after the new activity's resume
        check(Probe.runningScreen().equals(screen), "the same screen runs, not " + Probe.runningScreen());
        check(HostLog.count("call_multilang:26") == 1, "no second launch");
        check(Probe.notificationCount("event_come_to_foreground") == 1, "GL state restored on the new context");
        check(last(MediaPlayer.simCalls(), "volume").equals("volume 1.0"), "music back at 1 " + MediaPlayer.simCalls());
      }
      case "bad" -> {
        check(HostLog.count("call_multilang:0") == 1, "a stored language that is not an int reads as 0");
        check(Probe.settingFloat("AdScaleRatio", 1f) == 1f && Probe.settingFloat("AdScaleRatio", 1f) == 1f,
            "a ratio that is not finite reads as the default");
        check(!Probe.settingBool("isAdLoaded"), "an int where a bool is read reads as false");
        String[] once = {
          "MyMultiLanguageID: String value, int expected",
          "AdScaleRatio=nan is not a finite number",
          "isAdLoaded: int value, bool expected",
          "file not found: \"Main_box.png\"",
          "file cannot be read: \"mainscreen_ipad_background.png\" (larger than 67108864 bytes)",
        };
        for (String w : once)
          check(warningsWith(w) == 1, "one warning '" + w + "' in " + Arrays.toString(Probe.warnings()));

        // The back key through the surface view: off during the entry, then the end.
        check(activity.simKey(4), "the back key is taken");
        check(!activity.simKey(24), "other keys are not");
        turns(1);
        check(!Probe.hasEnded() && !activity.isFinishing(), "the back key is off during the entry");
        play(8);
        activity.simKey(4);
        turns(2);
        check(Probe.hasEnded() && activity.isFinishing(), "the back key at 9 s ends the game and the activity");
        check(MediaPlayer.simPlayers().isEmpty() && last(SoundPool.simCalls(), "release").equals("release"),
            "the game's end frees the players " + MediaPlayer.simPlayers());
      }
      default -> check(false, "unknown scenario " + scenario);
    }
    System.out.println("ok " + scenario);
  }
}
