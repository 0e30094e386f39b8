package org.busbuddies.test;

import android.app.Activity;
import android.content.Context;
import android.content.Intent;
import android.content.SharedPreferences;
import android.media.MediaPlayer;
import android.media.SoundPool;
import android.opengl.GLSurfaceView;
import android.view.MotionEvent;
import java.lang.ref.WeakReference;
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
 * <p>The device's API level is -Dbb.sdk; the app opts in to back callbacks
 * (its manifest does).
 *
 * <p>AppTest SCENARIO APK DATA_DIR
 */
public final class AppTest {
  private static int W = 160, H = 120;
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

  /** A new activity in this process, launched and shown until its game's title runs (when it launches one). */
  private static void launchActivity() throws InterruptedException {
    activity = new BusBuddiesActivity();
    activity.simLaunch();
    view = (GLSurfaceView) activity.simContent();
    check(activity.getWindow().simBarsHidden(), "the system bars are hidden (immersive, sticky)");
    check(activity.getWindow().simDrawsIntoCutout(), "the game draws into the display cutout");
  }

  /** The first frames of a new game: blank while the title's files decode, then the title. */
  private static void untilTitle() throws InterruptedException {
    turns(1);  // the context is made: the launch starts, its frames blank while the title's files decode
    view.queueEvent(Probe::waitForLaunch);  // the next frame builds the title and is the game's first
    view.queueEvent(Probe::useFixedClock);
    play(1);
    check(Probe.runningScreen().equals("Main_Screen"), "the title screen runs, not " + Probe.runningScreen());
  }

  /** The pixel at the middle of the buffer the GL thread's next frame draws into, as the last swap left it. */
  private static int middlePixel() throws InterruptedException {
    final int[] p = new int[1];
    view.queueEvent(() -> p[0] = Probe.pixel(W / 2, H / 2));
    turns(1);
    return p[0];
  }

  /** The viewport of the GL thread's last frame. */
  private static String viewport() throws InterruptedException {
    final int[][] v = new int[1][];
    view.queueEvent(() -> v[0] = Probe.viewport());
    turns(1);
    return Arrays.toString(v[0]);
  }

  /** The old activity destroyed as the platform does it: its GL thread ends, nothing keeps it. */
  private static WeakReference<Activity> destroyActivity() {
    Thread gl = view.simGlThread();
    activity.simDestroy();
    check(!gl.isAlive(), "the destroyed activity's GL thread has ended");
    WeakReference<Activity> old = new WeakReference<>(activity);
    activity = null;
    view = null;
    return old;
  }

  private static void checkCollected(WeakReference<Activity> old) throws InterruptedException {
    for (int i = 0; i < 20 && old.get() != null; i++) {
      System.gc();
      Thread.sleep(0, 1);
    }
    check(old.get() == null, "nothing keeps the destroyed activity");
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
    // A fresh install, as on a device: a picture left by an earlier run must
    // not count. The test's command removes the folder before the JVM starts
    // (a directory walk of a 32-bit JVM under qemu-user fails on the host's
    // 64-bit directory offsets).
    check(!java.nio.file.Files.exists(data), "the data folder " + data + " is not there yet");
    Context.simInstall(apk, data);
    GLSurfaceView.simSurfaceSize(W, H);
    GLSurfaceView.simPreservedSwapConfigs(!scenario.equals("swap-lost"));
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

    Activity.simBackCallbacks(true);
    activity.simLaunch();
    view = (GLSurfaceView) activity.simContent();
    check(activity.getWindow().simBarsHidden(), "the system bars are hidden (immersive, sticky)");
    if (scenario.equals("launch-back")) {
      turns(1);
      check(Probe.isLaunching(), "the launch's blank frames");
      activity.simBack();
      check(activity.isFinishing(), "back during the launch is the platform's: the activity finishes");
      check(!Probe.hasEnded(), "the game saw nothing of it");
      System.out.println("ok " + scenario);
      return;
    }
    if (scenario.equals("reopen")) {
      turns(1);
      check(Probe.isLaunching() && activity.simBackCallbackCount() == 0, "launching: no back callback");
      activity.simBack();
      check(activity.simMovedToBack() && !activity.isFinishing(), "back during the launch is the platform's");
      activity.simPause();
      turns(1);
      activity.simResume();
    }
    untilTitle();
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

        // Another window took the focus and gave it back: the bars are hidden again.
        activity.simFocusAway();
        check(activity.getWindow().simBarsHidden(), "the bars hidden again when the focus returns");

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
        check(view.simContexts() == 1 && Probe.notificationCount("event_come_to_foreground") == 0,
            "the context is preserved through the pause");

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
        int[] playedNow = {0};
        view.queueEvent(() -> playedNow[0] = Probe.playEffects("other button.mp3", 10_000));
        turns(1);
        check(playedNow[0] == 10_000 && Probe.trackedEffects() >= 10_000, "10,000 effects play " + playedNow[0]);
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
        AndroidJNI.share = () -> GameActivity.shareFromFilesDir("Image_Save.png", "image/jpeg", () -> {
          HostLog.add("shared");
          AndroidJNI.saveShareCallback();
        });
        shareFromBusRace();
        List<Intent> started = Context.simStartedActivities();
        check(started.size() == 1 && started.get(0).getAction().equals(Intent.ACTION_CHOOSER),
            "the share sheet opened once");
        Intent send = (Intent) started.get(0).simExtra(Intent.EXTRA_INTENT);
        check(send.getAction().equals(Intent.ACTION_SEND) && send.getType().equals("image/jpeg")
            && (send.getFlags() & Intent.FLAG_GRANT_READ_URI_PERMISSION) != 0, "a JPEG offered for reading");
        check(String.valueOf(send.simExtra(Intent.EXTRA_STREAM)).equals(
            "content://org.busbuddies.app.files/shared/Image_Save.png"), "the picture through the file provider: "
            + send.simExtra(Intent.EXTRA_STREAM));
        check(HostLog.count("shared") == 1, "the game is told the share is done");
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

        // A device that cannot keep the context through a pause: the surface
        // and the context go, a new context comes with the resume.
        String screen = Probe.runningScreen();
        view.setPreserveEGLContextOnPause(false);
        activity.simPause();
        turns(2);
        activity.simResume();
        play(1);
        check(view.simContexts() == 2 && Probe.notificationCount("event_come_to_foreground") == 1,
            "a new context after the pause, GL state restored");
        check(Probe.runningScreen().equals(screen), "the same screen runs after the pause, not " + Probe.runningScreen());

        // The activity goes and a new one comes (the process lives on): the
        // game goes on where it was, on the new surface.
        WeakReference<Activity> old = destroyActivity();
        launchActivity();
        play(1);  // fails unless frames come again after the new activity's resume
        checkCollected(old);
        check(Probe.runningScreen().equals(screen), "the same screen runs, not " + Probe.runningScreen());
        check(HostLog.count("call_multilang:26") == 1, "no second launch");
        check(Probe.notificationCount("event_come_to_foreground") == 2, "GL state restored on the new context");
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

        // The back key through the key events (no callbacks before API 33):
        // the game's once it runs, off during the title's entry, then the end.
        check(!activity.simKey(24), "other keys are not taken");
        activity.simBack();
        turns(1);
        check(!Probe.hasEnded() && !activity.isFinishing() && !activity.simMovedToBack(),
            "the back key is the game's, off during the entry");
        play(8);
        activity.simBack();
        turns(2);
        check(Probe.hasEnded() && activity.isFinishing(), "the back key at 9 s ends the game and the activity");
        check(MediaPlayer.simPlayers().isEmpty() && last(SoundPool.simCalls(), "release").equals("release"),
            "the game's end frees the players " + MediaPlayer.simPlayers());
      }
      case "reopen" -> {
        // The back key through the callback (API 33 and later), the game's once it runs.
        check(activity.simBackCallbackCount() == 1, "the game's back callback is registered");
        play(10.5);
        tap(80, 680);  // the music switch: off
        check(Probe.music() == 0, "music switched off in the first game");
        activity.simBack();
        turns(2);
        check(Probe.hasEnded() && activity.isFinishing(), "back on the title ends the game and the activity");
        check(activity.simBackCallbackCount() == 0, "after the end the back key is the platform's");
        check(HostLog.count("call_multilang:13") == 1, "the first game in English");

        // The device language changes; the process lives on, a new activity comes.
        Locale.setDefault(Locale.FRENCH);
        WeakReference<Activity> old = destroyActivity();
        launchActivity();
        untilTitle();
        checkCollected(old);
        check(HostLog.count("call_multilang:19") == 1, "a new game, in the device's new language");
        check(Probe.music() == 1, "the new game starts from fresh globals (music on)");
        check(Probe.drawsWithGL() && view.simContexts() == 1, "frames on the new activity's own context");
        play(10.5);
        tap(530, 255);  // Play
        play(2.5);
        check(Probe.runningScreen().equals("Level_Screen"), "the new game plays: the map, not " + Probe.runningScreen());
      }
      case "resize" -> {
        // Into split screen: a tall narrow surface, the same context.
        W = 128;
        H = 192;
        view.simResize(W, H);
        turns(1);
        check(viewport().equals("[0, 0, 128, 192]"), "frames fill the split-screen surface: " + viewport());
        play(10.5);
        tap(530, 255);  // Play, where it is on the tall surface
        play(2.5);
        check(Probe.runningScreen().equals("Level_Screen"), "Play at 128 x 192 leads to the map, not "
            + Probe.runningScreen());
        // Out of split screen, landscape: the same context, a new size.
        W = 240;
        H = 180;
        view.simResize(W, H);
        turns(1);
        check(viewport().equals("[0, 0, 240, 180]"), "frames follow the new size: " + viewport());
        check(view.simContexts() == 1 && Probe.notificationCount("event_come_to_foreground") == 0,
            "a size change keeps the context");
        tap(462, 717);  // spot 8
        play(5.5);
        check(Probe.runningScreen().equals("Phase9"), "spot 8 at 240 x 180 leads to Bus Race, not "
            + Probe.runningScreen());
        // The activity made again at another size: a new context at the new size.
        W = 200;
        H = 100;
        GLSurfaceView.simSurfaceSize(W, H);
        destroyActivity();
        launchActivity();
        turns(2);
        check(viewport().equals("[0, 0, 200, 100]"), "the new activity's frames fill its surface: " + viewport());
        check(Probe.runningScreen().equals("Phase9") && Probe.notificationCount("event_come_to_foreground") == 1,
            "the same screen on the new context");
        tapTag(1000);  // the settings item unfolds the row: touches land at the new size
        play(2.5);
        tapTag(1004);  // share
        turns(2);
        check(HostLog.count("SaveImageAndroidJNI:Image_Save.png") == 1, "the share item pressed at 200 x 100");
      }
      case "swap", "swap-lost" -> {
        // The title holds still for a while before its buttons come: where the
        // view's config keeps the buffer through the swap those frames are
        // not drawn again; where the device has no such config every frame
        // is drawn, as what a swap leaves in the buffer is then anything.
        final boolean kept = scenario.equals("swap");
        final int[] before = Probe.frames();
        play(6);
        final int[] after = Probe.frames();
        final int drawn = after[0] - before[0], skipped = after[1] - before[1];
        final int magenta = 0xff00ffff, middle = middlePixel();
        if (kept) {
          check(skipped > 0 && drawn > 0, "unchanged frames left undrawn: " + drawn + " drawn, " + skipped + " not");
          check(middle != magenta, "the buffer still holds the title after the swap");
        } else {
          check(skipped == 0 && drawn >= 360, "every frame drawn: " + drawn + " drawn, " + skipped + " not");
          check(middle == magenta, "the stand-in's swap leaves nothing of the picture");
        }
      }
      default -> check(false, "unknown scenario " + scenario);
    }
    System.out.println("ok " + scenario);
  }
}
