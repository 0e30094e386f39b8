package org.busbuddies.test;

import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import org.busbuddies.app.AndroidJNI;
import org.busbuddies.engine.GameRenderer;

/** Loads the game library into this JVM and plays one scenario through its natives. */
public final class JvmTest {
  // A small surface, as the app tests use: in CI and under an emulator GL
  // is a software rasteriser, and the game plays in design points anyway.
  private static final int W = 160, H = 120;

  private JvmTest() {}

  private static void check(boolean ok, String what) {
    if (!ok) {
      System.err.println("FAIL: " + what + " (host calls " + HostLog.calls() + ")");
      System.exit(1);
    }
  }

  /** Runs frames up to game time t (fixed 1/60 s step; the game's first frame ends at 1/60 s). */
  private static void until(double t) {
    while (Probe.gameTime() < t - 0.5 / 60) GameRenderer.nativeRender();
  }

  /** A tap at a design point: surface pixels, origin top left. */
  private static void tap(float x, float y) {
    float vx = x * W / 1024f, vy = (768f - y) * H / 768f;
    GameRenderer.nativeTouchesBegin(0, vx, vy);
    GameRenderer.nativeRender();
    GameRenderer.nativeTouchesEnd(0, vx, vy);
    GameRenderer.nativeRender();
  }

  private static boolean near(float a, float b) {
    return Math.abs(a - b) < 1e-3f;
  }

  public static void main(String[] args) throws Exception {
    String scenario = args[0];
    Path writable = Paths.get(System.getenv("BB_WRITABLE_DIR"));
    Files.createDirectories(writable);
    Path settings = writable.resolve("settings.txt");
    if (scenario.equals("settings")) {
      Files.writeString(settings, "IsLocalAppLanguage=true\nMyMultiLanguageID=26\n");
    } else {
      Files.deleteIfExists(settings);
    }

    System.loadLibrary("busbuddies");
    System.loadLibrary("busbuddies_probe");
    GameRenderer.nativeInit(W, H);
    // The launch shows blank frames until the title's files are decoded; the
    // frame after that builds the title and is the game's first.
    GameRenderer.nativeRender();
    Probe.waitForLaunch();
    check(Probe.gameTime() == 0, "no game frame before the title is built");
    until(1);
    check(Probe.runningScreen().equals("Main_Screen"), "the title screen runs, not " + Probe.runningScreen());

    switch (scenario) {
      case "launch" -> {
        check(Probe.drawsWithGL(), "no GL context of the host's: frames go to a headless one");
        check(HostLog.count("call_multilang:13") == 1, "language 13 reported once");
        check(HostLog.count("hideMore") == 1, "more-apps button hidden");
        until(11);
        tap(80, 680);  // the music switch
        check(Probe.music() == 0, "the music switch turns music off");
        tap(530, 255);  // Play
        until(13.5);
        check(HostLog.count("hideMore") == 2, "Play hides the more-apps button");
        check(Probe.runningScreen().equals("Level_Screen"), "Play leads to the map, not " + Probe.runningScreen());
      }
      case "device-fr" -> {
        check(!Probe.drawsWithGL(), "BB_RENDERER=null draws nothing");
        check(HostLog.count("call_multilang:19") == 1, "French device reports 19");
      }
      case "settings" -> {
        check(HostLog.count("call_multilang:26") == 1, "stored language 26 reported");
        check(HostLog.count("getCurrentLanguage") == 0, "the device language is not asked");
      }
      case "scale" -> {
        // The banner callback comes from another thread, as Android's UI thread does.
        Thread ui = new Thread(() -> AndroidJNI.ScaleMyView("89"));
        ui.start();
        ui.join();
        until(1.25);
        float halfway = Probe.screenScaleY();
        check(halfway < 1f && halfway > 0.9f, "halfway through the animation, scale " + halfway);
        until(2);
        check(near(Probe.screenScaleY(), 0.9f), "screen at 90 %, scale " + Probe.screenScaleY());
        check(near(Probe.screenTop(), 768f), "about its top edge, top " + Probe.screenTop());
        check(near(Probe.screenBottom(), 768f * 0.1f), "bottom strip free, bottom " + Probe.screenBottom());
      }
      case "reinit" -> {
        GameRenderer.nativeInit(W, H);  // the GL context was re-created
        until(2);
        check(Probe.notificationCount("event_come_to_foreground") == 1, "foreground notification posted");
        check(HostLog.count("call_multilang:13") == 1, "no second launch");
        check(Probe.runningScreen().equals("Main_Screen"), "the same title screen runs");
      }
      case "back-key" -> {
        check(GameRenderer.nativeKeyDown(4), "back key handled");
        GameRenderer.nativeRender();
        check(!Probe.hasEnded(), "the back key is off during the entry");
        check(!GameRenderer.nativeKeyDown(24), "other keys are not handled");
        until(9);
        GameRenderer.nativeKeyDown(4);
        GameRenderer.nativeRender();
        check(Probe.hasEnded(), "the back key at 9 s ends the game");
      }
      case "missing" -> {
        // The host's hand-over checks every Java method the game calls: one line names those missing.
        org.busbuddies.engine.GameHost.start(name -> null, key -> null, writable.toString(), java.util.Locale.ENGLISH);
        String[] named = java.util.Arrays.stream(Probe.warnings()).filter(w -> w.startsWith("host: the app lacks"))
            .toArray(String[]::new);
        check(named.length == 1 && named[0].contains("BusBuddiesActivity.hideMore()")
            && named[0].contains("GameActivity.showInterstitialAd()V")
            && named[0].contains("GameGLSurfaceView.multitouchon()V") && !named[0].contains("call_multilang")
            && !named[0].contains("SaveImageAndroidJNI"), "one line names the missing methods: "
            + java.util.Arrays.toString(Probe.warnings()));
        check(HostLog.count("call_multilang:13") == 1, "present methods are still called");
        check(HostLog.count("hideMore") == 0, "hideMore is absent");
        check(!Probe.callHost("PavoPromotion_HideMoreButton"), "missing method: no-op");
        check(!Probe.callHost("ShowFullScreenAd"), "missing class: no-op");
        check(!Probe.callHost("setMultiTouchOn"), "missing class: no-op");
        check(Probe.callHost("Open_Share_Sheet"), "present method called");
        check(HostLog.count("SaveImageAndroidJNI:Image_Save.png") == 1, "share sheet asked with the file name");
        until(3);
        check(Probe.runningScreen().equals("Main_Screen"), "the game goes on");
      }
      default -> check(false, "unknown scenario " + scenario);
    }
    System.out.println("ok " + scenario);
  }
}
