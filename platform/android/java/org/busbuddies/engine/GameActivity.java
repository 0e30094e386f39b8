package org.busbuddies.engine;

import android.annotation.TargetApi;
import android.app.Activity;
import android.content.Context;
import android.content.Intent;
import android.content.SharedPreferences;
import android.content.res.AssetManager;
import android.net.Uri;
import android.os.Build;
import android.os.Bundle;
import android.view.KeyEvent;
import android.view.View;
import android.view.Window;
import android.view.WindowInsets;
import android.view.WindowInsetsController;
import android.view.WindowManager;
import android.window.OnBackInvokedCallback;
import android.window.OnBackInvokedDispatcher;
import androidx.core.content.FileProvider;
import java.io.File;
import java.util.Locale;

/**
 * The engine's activity; the application's own activity extends it. Hands the
 * library the package's assets, the settings store, the files directory and
 * the device language, then shows the game's GL surface full screen
 * (immersive, into the display cutout).
 *
 * <p>The back key: from API 33 through an OnBackInvokedCallback, registered
 * only while the game takes the key (so the platform's own back, with its
 * animation, works during the launch and after the end); on older devices
 * through the key events, which the activity's default handles when the game
 * does not take them.
 */
public class GameActivity extends Activity {
  /** The shared preferences the game reads its settings from. */
  public static final String SETTINGS_FILE = "busbuddies";

  /** The FileProvider's authority is the package name and this. */
  public static final String FILE_PROVIDER_SUFFIX = ".files";

  // The activity on screen, for the game's requests from the GL thread;
  // cleared when it is destroyed, so a finished activity is not kept.
  private static volatile GameActivity current;

  static {
    System.loadLibrary("busbuddies");
  }

  private GameGLSurfaceView view;
  private BackCallback backCallback;

  /** Where the application writes "isAdLoaded", "AdScaleRatio", "IsLocalAppLanguage", "MyMultiLanguageID". */
  public static SharedPreferences gameSettings(Context context) {
    return context.getSharedPreferences(SETTINGS_FILE, Context.MODE_PRIVATE);
  }

  @Override
  protected void onCreate(Bundle savedInstanceState) {
    super.onCreate(savedInstanceState);
    current = this;
    // What the library keeps (statics) holds the application's objects, never this activity.
    final Context app = getApplicationContext();
    final AssetManager assets = app.getAssets();
    final SharedPreferences prefs = gameSettings(app);
    // A re-created activity keeps the players of the first: the music playing
    // and the effects the game may still stop are theirs.
    if (GameSound.table() == null) GameSound.setDevice(new AndroidSound(assets));
    GameHost.start(
        new GameHost.Assets() {
          @Override
          public java.io.InputStream open(String name) throws java.io.IOException {
            return assets.open(name);
          }
        },
        new GameHost.Settings() {
          @Override
          public Object get(String key) {
            return prefs.getAll().get(key);
          }
        },
        app.getFilesDir().getAbsolutePath(),
        Locale.getDefault());
    if (Build.VERSION.SDK_INT >= 33) backCallback = new BackCallback(this);
    view =
        new GameGLSurfaceView(
            this,
            new Runnable() {
              @Override
              public void run() {
                GameSound.release();  // the game is over: its players go at once
                runOnUiThread(
                    new Runnable() {
                      @Override
                      public void run() {
                        finish();
                      }
                    });
              }
            },
            new GameLoop.BackKeyOwner() {
              @Override
              public void changed(final boolean gameTakesBack) {
                runOnUiThread(
                    new Runnable() {
                      @Override
                      public void run() {
                        if (backCallback != null) backCallback.follow(gameTakesBack);
                      }
                    });
              }
            });
    setContentView(view);
    hideSystemBars();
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
    if (backCallback != null) backCallback.follow(false);
    if (current == this) current = null;
    if (isFinishing()) GameSound.release();  // gone for good, not made again
    super.onDestroy();
  }

  /** The bars come back when another window took the focus: hide them again. */
  @Override
  public void onWindowFocusChanged(boolean hasFocus) {
    super.onWindowFocusChanged(hasFocus);
    if (hasFocus) hideSystemBars();
  }

  /**
   * The back key reaches the game even when the surface has no focus; when
   * the game does not take it, the activity's default handles it.
   */
  @Override
  public boolean onKeyDown(int keyCode, KeyEvent event) {
    if (keyCode == KeyEvent.KEYCODE_BACK && view.gameTakesBackKey()) {
      view.sendBackKey();
      return true;
    }
    return super.onKeyDown(keyCode, event);
  }

  private void hideSystemBars() {
    Window window = getWindow();
    if (Build.VERSION.SDK_INT >= 28) Api28.drawIntoCutout(window);
    if (Build.VERSION.SDK_INT >= 30) Api30.hideSystemBars(window);
    else hideSystemBarsBefore30(window.getDecorView());
  }

  @SuppressWarnings("deprecation")
  private static void hideSystemBarsBefore30(View decor) {
    decor.setSystemUiVisibility(
        View.SYSTEM_UI_FLAG_IMMERSIVE_STICKY
            | View.SYSTEM_UI_FLAG_HIDE_NAVIGATION
            | View.SYSTEM_UI_FLAG_FULLSCREEN
            | View.SYSTEM_UI_FLAG_LAYOUT_STABLE
            | View.SYSTEM_UI_FLAG_LAYOUT_HIDE_NAVIGATION
            | View.SYSTEM_UI_FLAG_LAYOUT_FULLSCREEN);
  }

  /** API 28: the window may draw into the display cutout. */
  @TargetApi(28)
  private static final class Api28 {
    static void drawIntoCutout(Window window) {
      WindowManager.LayoutParams attributes = window.getAttributes();
      attributes.layoutInDisplayCutoutMode = WindowManager.LayoutParams.LAYOUT_IN_DISPLAY_CUTOUT_MODE_SHORT_EDGES;
      window.setAttributes(attributes);
    }
  }

  /** API 30: the bars hidden through the insets controller, shown for a while by a swipe. */
  @TargetApi(30)
  private static final class Api30 {
    static void hideSystemBars(Window window) {
      window.setDecorFitsSystemWindows(false);
      WindowInsetsController controller = window.getInsetsController();
      if (controller == null) return;
      controller.hide(WindowInsets.Type.systemBars());
      controller.setSystemBarsBehavior(WindowInsetsController.BEHAVIOR_SHOW_TRANSIENT_BARS_BY_SWIPE);
    }
  }

  /** API 33: the back key through the window's OnBackInvokedDispatcher, while the game takes it. */
  @TargetApi(33)
  private static final class BackCallback implements OnBackInvokedCallback {
    private final GameActivity activity;
    private boolean registered;

    BackCallback(GameActivity activity) {
      this.activity = activity;
    }

    /** UI thread. */
    void follow(boolean gameTakesBack) {
      if (gameTakesBack == registered) return;
      registered = gameTakesBack;
      OnBackInvokedDispatcher dispatcher = activity.getOnBackInvokedDispatcher();
      if (gameTakesBack) dispatcher.registerOnBackInvokedCallback(OnBackInvokedDispatcher.PRIORITY_DEFAULT, this);
      else dispatcher.unregisterOnBackInvokedCallback(this);
    }

    @Override
    public void onBackInvoked() {
      if (activity.view.gameTakesBackKey()) activity.view.sendBackKey();
      else activity.onBackPressedByPlatform();
    }
  }

  // The game ended between the callback's last update and this back: the
  // platform's default, as without a callback.
  @SuppressWarnings("deprecation")
  private void onBackPressedByPlatform() {
    onBackPressed();
  }

  /** The game asks for a full-screen advertisement (GL thread). */
  public static void showInterstitialAd() {
    final GameActivity a = current;
    if (a != null)
      a.runOnUiThread(
          new Runnable() {
            @Override
            public void run() {
              a.onShowInterstitialAd();
            }
          });
  }

  /** Override to show the advertisement; runs on the UI thread. */
  protected void onShowInterstitialAd() {}

  /**
   * Offers a file of the files directory to other apps through the
   * platform's share sheet, as the FileProvider (authority: the package name
   * and ".files") serves it; then runs `after` on the UI thread. Any thread.
   * False when no activity is on screen or the file is not there.
   */
  public static boolean shareFromFilesDir(final String fileName, final String mimeType, final Runnable after) {
    final GameActivity a = current;
    if (a == null) return false;
    final File file = new File(a.getFilesDir(), fileName);
    if (!file.isFile()) return false;
    a.runOnUiThread(
        new Runnable() {
          @Override
          public void run() {
            try {
              Uri uri = FileProvider.getUriForFile(a, a.getPackageName() + FILE_PROVIDER_SUFFIX, file);
              Intent send = new Intent(Intent.ACTION_SEND);
              send.setType(mimeType);
              send.putExtra(Intent.EXTRA_STREAM, uri);
              send.addFlags(Intent.FLAG_GRANT_READ_URI_PERMISSION);
              a.startActivity(Intent.createChooser(send, null));
            } catch (RuntimeException e) {
              // No provider declared for the path, or nothing to share with: the game goes on.
            }
            if (after != null) after.run();
          }
        });
    return true;
  }
}
