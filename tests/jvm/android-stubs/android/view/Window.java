package android.view;

import android.content.Context;
import android.os.Build;

/**
 * The activity's window: its decor view, attributes and, from API 30, the
 * insets controller. simBarsHidden() answers whether the status and
 * navigation bars are hidden in the sticky way (a swipe shows them for a
 * while); simFocusLost() is another window taking the focus, which shows
 * them again as the platform does.
 */
public class Window {
  private final View decor;
  private WindowManager.LayoutParams attributes = new WindowManager.LayoutParams();
  private boolean decorFits = true;
  private int hiddenTypes, behavior = WindowInsetsController.BEHAVIOR_DEFAULT;
  private final WindowInsetsController controller =
      new WindowInsetsController() {
        @Override
        public void hide(int types) {
          hiddenTypes |= types;
        }

        @Override
        public void show(int types) {
          hiddenTypes &= ~types;
        }

        @Override
        public void setSystemBarsBehavior(int b) {
          behavior = b;
        }

        @Override
        public int getSystemBarsBehavior() {
          return behavior;
        }
      };

  public Window(Context context) {
    decor = new View(context);
  }

  public final View getDecorView() {
    return decor;
  }

  public final WindowManager.LayoutParams getAttributes() {
    return attributes;
  }

  public void setAttributes(WindowManager.LayoutParams a) {
    attributes = a;
  }

  /** API 30. */
  public void setDecorFitsSystemWindows(boolean fits) {
    if (Build.VERSION.SDK_INT < 30) throw new NoSuchMethodError("setDecorFitsSystemWindows is API 30");
    decorFits = fits;
  }

  /** API 30. */
  public WindowInsetsController getInsetsController() {
    if (Build.VERSION.SDK_INT < 30) throw new NoSuchMethodError("getInsetsController is API 30");
    return controller;
  }

  // --- The test's handles ----------------------------------------------------------

  @SuppressWarnings("deprecation")
  public boolean simBarsHidden() {
    if (Build.VERSION.SDK_INT >= 30)
      return (hiddenTypes & WindowInsets.Type.systemBars()) == WindowInsets.Type.systemBars()
          && behavior == WindowInsetsController.BEHAVIOR_SHOW_TRANSIENT_BARS_BY_SWIPE
          && !decorFits;
    int need = View.SYSTEM_UI_FLAG_IMMERSIVE_STICKY | View.SYSTEM_UI_FLAG_HIDE_NAVIGATION | View.SYSTEM_UI_FLAG_FULLSCREEN;
    return (decor.getSystemUiVisibility() & need) == need;
  }

  public boolean simDrawsIntoCutout() {
    return Build.VERSION.SDK_INT < 28
        || attributes.layoutInDisplayCutoutMode == WindowManager.LayoutParams.LAYOUT_IN_DISPLAY_CUTOUT_MODE_SHORT_EDGES
        || attributes.layoutInDisplayCutoutMode == WindowManager.LayoutParams.LAYOUT_IN_DISPLAY_CUTOUT_MODE_ALWAYS;
  }

  /** Another window took the focus: the bars are shown again. */
  @SuppressWarnings("deprecation")
  public void simFocusLost() {
    hiddenTypes = 0;
    decor.setSystemUiVisibility(0);
  }
}
