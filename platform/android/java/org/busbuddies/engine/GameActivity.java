package org.busbuddies.engine;

import android.app.Activity;
import android.content.Context;
import android.content.SharedPreferences;
import android.os.Bundle;
import android.view.KeyEvent;
import java.util.Locale;

/**
 * The engine's activity; the application's own activity extends it. Hands the
 * library the package's assets, the settings store, the files directory and
 * the device language, then shows the game's GL surface.
 */
public class GameActivity extends Activity {
  /** The shared preferences the game reads its settings from. */
  public static final String SETTINGS_FILE = "busbuddies";

  private static volatile GameActivity current;

  static {
    System.loadLibrary("busbuddies");
  }

  private GameGLSurfaceView view;

  /** Where the application writes "isAdLoaded", "AdScaleRatio", "IsLocalAppLanguage", "MyMultiLanguageID". */
  public static SharedPreferences gameSettings(Context context) {
    return context.getSharedPreferences(SETTINGS_FILE, Context.MODE_PRIVATE);
  }

  @Override
  protected void onCreate(Bundle savedInstanceState) {
    super.onCreate(savedInstanceState);
    current = this;
    final SharedPreferences prefs = gameSettings(this);
    // A re-created activity keeps the players of the first: the music playing
    // and the effects the game may still stop are theirs.
    if (GameSound.table() == null) GameSound.setDevice(new AndroidSound(getAssets()));
    GameHost.start(
        name -> getAssets().open(name),
        key -> prefs.getAll().get(key),
        getFilesDir().getAbsolutePath(),
        Locale.getDefault());
    view = new GameGLSurfaceView(this, () -> {
      GameSound.release();  // the game is over: its players go at once
      runOnUiThread(this::finish);
    });
    setContentView(view);
  }

  @Override
  protected void onPause() {
    super.onPause();
    view.onPause();
    GameSound.onActivityPause();
  }

  @Override
  protected void onResume() {
    super.onResume();
    view.onResume();
    GameSound.onActivityResume();
  }

  @Override
  protected void onDestroy() {
    if (current == this) current = null;
    if (isFinishing()) GameSound.release();  // gone for good, not made again
    super.onDestroy();
  }

  /** The back key reaches the game even when the surface has no focus. */
  @Override
  public boolean onKeyDown(int keyCode, KeyEvent event) {
    if (keyCode == KeyEvent.KEYCODE_BACK) return view.onKeyDown(keyCode, event);
    return super.onKeyDown(keyCode, event);
  }

  /** The game asks for a full-screen advertisement (GL thread). */
  public static void showInterstitialAd() {
    final GameActivity a = current;
    if (a != null) a.runOnUiThread(a::onShowInterstitialAd);
  }

  /** Override to show the advertisement; runs on the UI thread. */
  protected void onShowInterstitialAd() {}
}
