package org.busbuddies.engine;

import java.util.ArrayList;
import java.util.List;

/**
 * Routes the surface view's touch events to the game. With multi-touch off a
 * finger counts only when it goes down while no other finger counts, so the
 * game sees the first finger alone until it lifts; with multi-touch on every
 * finger counts. Moves, lifts and cancels go out only for fingers that count.
 * Runs on the GL thread.
 */
public final class TouchRouter {
  // The platform's action codes (masked).
  public static final int DOWN = 0, UP = 1, MOVE = 2, CANCEL = 3, POINTER_DOWN = 5, POINTER_UP = 6;

  private final List<Integer> active = new ArrayList<>();
  private volatile boolean multiTouch = false;

  public void setMultiTouch(boolean on) {
    multiTouch = on;
  }

  public boolean isMultiTouch() {
    return multiTouch;
  }

  /** One event: the pointer ids and positions (surface pixels, origin top left) of every finger on it. */
  public void route(int action, int index, int[] ids, float[] xs, float[] ys, GameLoop.Natives out) {
    if (index < 0 || index >= ids.length) return;
    int id = ids[index];
    switch (action) {
      case DOWN:
      case POINTER_DOWN:
        if (action == DOWN) active.clear();  // the first finger of a gesture
        if ((multiTouch || active.isEmpty()) && !active.contains(id)) {
          active.add(id);
          out.touchesBegin(id, xs[index], ys[index]);
        }
        break;
      case UP:
      case POINTER_UP:
        if (active.remove((Integer) id)) out.touchesEnd(id, xs[index], ys[index]);
        if (action == UP) active.clear();
        break;
      case MOVE:
      case CANCEL:
        {
          int n = 0;
          int[] outIds = new int[ids.length];
          float[] outXs = new float[ids.length], outYs = new float[ids.length];
          for (int i = 0; i < ids.length; i++) {
            if (!active.contains(ids[i])) continue;
            outIds[n] = ids[i];
            outXs[n] = xs[i];
            outYs[n] = ys[i];
            n++;
          }
          if (n == 0) break;
          outIds = java.util.Arrays.copyOf(outIds, n);
          outXs = java.util.Arrays.copyOf(outXs, n);
          outYs = java.util.Arrays.copyOf(outYs, n);
          if (action == MOVE) {
            out.touchesMove(outIds, outXs, outYs);
          } else {
            out.touchesCancel(outIds, outXs, outYs);
            active.clear();
          }
        }
        break;
      default:
        break;
    }
  }
}
