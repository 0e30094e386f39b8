package android.content;

import android.content.res.AssetManager;
import java.io.File;
import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.HashMap;
import java.util.Map;

public abstract class Context {
  public static final int MODE_PRIVATE = 0;

  private static Path simApk, simDataDir;
  private static AssetManager simAssets;
  private static final Map<String, SharedPreferences> simPrefs = new HashMap<>();
  private static final java.util.List<Intent> simStarted = new java.util.ArrayList<>();
  private static final Context application = new Context() {};

  /** The installed package: its APK (a zip with the assets under assets/) and its data directory. */
  public static synchronized void simInstall(Path apk, Path dataDir) throws IOException {
    simApk = apk;
    simDataDir = dataDir;
    simAssets = AssetManager.simOpen(apk);
    Files.createDirectories(dataDir.resolve("files"));
  }

  public AssetManager getAssets() {
    synchronized (Context.class) {
      return simAssets;
    }
  }

  public File getFilesDir() {
    synchronized (Context.class) {
      return simDataDir.resolve("files").toFile();
    }
  }

  public SharedPreferences getSharedPreferences(String name, int mode) {
    synchronized (Context.class) {
      return simPrefs.computeIfAbsent(name, n -> new SimPreferences());
    }
  }

  public Context getApplicationContext() {
    return application;
  }

  public String getPackageName() {
    return "org.busbuddies.app";
  }

  public void startActivity(Intent intent) {
    synchronized (Context.class) {
      simStarted.add(intent);
    }
  }

  /** The intents started so far, in order. */
  public static java.util.List<Intent> simStartedActivities() {
    synchronized (Context.class) {
      return new java.util.ArrayList<>(simStarted);
    }
  }

  public String getPackageResourcePath() {
    synchronized (Context.class) {
      return simApk.toString();
    }
  }
}
