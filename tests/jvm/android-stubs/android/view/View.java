package android.view;

import android.content.Context;

public class View {
  private boolean focusableInTouchMode;

  public View(Context context) {}

  public boolean onTouchEvent(MotionEvent event) {
    return false;
  }

  public boolean onKeyDown(int keyCode, KeyEvent event) {
    return false;
  }

  public void setFocusableInTouchMode(boolean focusableInTouchMode) {
    this.focusableInTouchMode = focusableInTouchMode;
  }

  public final boolean isFocusableInTouchMode() {
    return focusableInTouchMode;
  }
}
