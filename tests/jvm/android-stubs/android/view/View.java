package android.view;

import android.content.Context;

public class View {
  /** @deprecated from API 30 (WindowInsetsController) */
  @Deprecated public static final int SYSTEM_UI_FLAG_LOW_PROFILE = 0x1;
  /** @deprecated from API 30 */
  @Deprecated public static final int SYSTEM_UI_FLAG_HIDE_NAVIGATION = 0x2;
  /** @deprecated from API 30 */
  @Deprecated public static final int SYSTEM_UI_FLAG_FULLSCREEN = 0x4;
  /** @deprecated from API 30 */
  @Deprecated public static final int SYSTEM_UI_FLAG_LAYOUT_STABLE = 0x100;
  /** @deprecated from API 30 */
  @Deprecated public static final int SYSTEM_UI_FLAG_LAYOUT_HIDE_NAVIGATION = 0x200;
  /** @deprecated from API 30 */
  @Deprecated public static final int SYSTEM_UI_FLAG_LAYOUT_FULLSCREEN = 0x400;
  /** @deprecated from API 30 */
  @Deprecated public static final int SYSTEM_UI_FLAG_IMMERSIVE = 0x800;
  /** @deprecated from API 30 */
  @Deprecated public static final int SYSTEM_UI_FLAG_IMMERSIVE_STICKY = 0x1000;

  private boolean focusableInTouchMode;
  private int systemUiVisibility;

  public View(Context context) {}

  public boolean onTouchEvent(MotionEvent event) {
    return false;
  }

  public boolean onKeyDown(int keyCode, KeyEvent event) {
    return false;
  }

  public boolean onKeyUp(int keyCode, KeyEvent event) {
    return false;
  }

  public void setFocusableInTouchMode(boolean focusableInTouchMode) {
    this.focusableInTouchMode = focusableInTouchMode;
  }

  public final boolean isFocusableInTouchMode() {
    return focusableInTouchMode;
  }

  /** @deprecated from API 30 */
  @Deprecated
  public void setSystemUiVisibility(int visibility) {
    systemUiVisibility = visibility;
  }

  /** @deprecated from API 30 */
  @Deprecated
  public int getSystemUiVisibility() {
    return systemUiVisibility;
  }

  protected void onDetachedFromWindow() {}

  /** The view leaves its window (its activity is destroyed). */
  public void simDetach() {
    onDetachedFromWindow();
  }
}
