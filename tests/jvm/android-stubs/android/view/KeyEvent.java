package android.view;

public class KeyEvent {
  public static final int ACTION_DOWN = 0, ACTION_UP = 1;
  public static final int KEYCODE_BACK = 4, KEYCODE_VOLUME_UP = 24;
  public static final int FLAG_CANCELED = 0x20, FLAG_TRACKING = 0x200;

  private final int action, code;
  private int flags;

  public KeyEvent(int action, int code) {
    this.action = action;
    this.code = code;
  }

  /** An up event, tracked when its down was (the platform's dispatcher state). */
  public static KeyEvent simUp(KeyEvent down) {
    KeyEvent up = new KeyEvent(ACTION_UP, down.code);
    if ((down.flags & FLAG_TRACKING) != 0) up.flags |= FLAG_TRACKING;
    return up;
  }

  public final int getAction() {
    return action;
  }

  public final int getKeyCode() {
    return code;
  }

  public final int getFlags() {
    return flags;
  }

  /** On a down event: its up will be tracked. */
  public void startTracking() {
    flags |= FLAG_TRACKING;
  }

  public final boolean isTracking() {
    return (flags & FLAG_TRACKING) != 0;
  }

  public final boolean isCanceled() {
    return (flags & FLAG_CANCELED) != 0;
  }
}
