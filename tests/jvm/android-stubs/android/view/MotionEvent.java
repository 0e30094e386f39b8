package android.view;

public final class MotionEvent {
  public static final int ACTION_DOWN = 0, ACTION_UP = 1, ACTION_MOVE = 2, ACTION_CANCEL = 3;
  public static final int ACTION_POINTER_DOWN = 5, ACTION_POINTER_UP = 6;
  public static final int ACTION_MASK = 0xff, ACTION_POINTER_INDEX_MASK = 0xff00, ACTION_POINTER_INDEX_SHIFT = 8;

  private final int action;
  private final int[] ids;
  private final float[] xs, ys;

  private MotionEvent(int action, int[] ids, float[] xs, float[] ys) {
    this.action = action;
    this.ids = ids.clone();
    this.xs = xs.clone();
    this.ys = ys.clone();
  }

  /** An event as the platform delivers it: action with the pointer index in its second byte. */
  public static MotionEvent simObtain(int action, int pointerIndex, int[] ids, float[] xs, float[] ys) {
    return new MotionEvent(action | (pointerIndex << ACTION_POINTER_INDEX_SHIFT), ids, xs, ys);
  }

  public int getAction() {
    return action;
  }

  public int getActionMasked() {
    return action & ACTION_MASK;
  }

  public int getActionIndex() {
    return (action & ACTION_POINTER_INDEX_MASK) >> ACTION_POINTER_INDEX_SHIFT;
  }

  public int getPointerCount() {
    return ids.length;
  }

  public int getPointerId(int pointerIndex) {
    return ids[pointerIndex];
  }

  public float getX(int pointerIndex) {
    return xs[pointerIndex];
  }

  public float getY(int pointerIndex) {
    return ys[pointerIndex];
  }
}
