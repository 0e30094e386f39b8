package android.app;

import android.content.Context;
import android.os.Build;
import android.os.Bundle;
import android.view.KeyEvent;
import android.view.MotionEvent;
import android.view.View;
import android.view.Window;
import android.window.OnBackInvokedCallback;
import android.window.OnBackInvokedDispatcher;
import java.util.ArrayList;
import java.util.List;

/**
 * The UI thread is the thread that creates the activity; the test runs its
 * queue. The back key as the platform delivers it: from API 33, when the app
 * opted in to back callbacks (simBackCallbacks; the manifest attribute, and
 * the default from target 36), to the top registered OnBackInvokedCallback
 * and without key events, else to the platform's own back; before, as key
 * events (down, then up) to the content view and then the activity, whose
 * default tracks the down and backs on the up.
 */
public class Activity extends Context {
  private static boolean backCallbacks;

  private final List<Runnable> uiTasks = new ArrayList<>();
  private final List<OnBackInvokedCallback> backCallbacksRegistered = new ArrayList<>();
  private Thread uiThread;
  private View content;
  private Window window;
  private boolean finishing, destroyed, resumed, movedToBack;

  /** Whether the app opted in to back callbacks (android:enableOnBackInvokedCallback). */
  public static void simBackCallbacks(boolean optedIn) {
    backCallbacks = optedIn;
  }

  protected void onCreate(Bundle savedInstanceState) {}

  protected void onResume() {}

  protected void onPause() {}

  protected void onDestroy() {}

  public void onWindowFocusChanged(boolean hasFocus) {}

  public Window getWindow() {
    if (window == null) window = new Window(this);
    return window;
  }

  public boolean onKeyDown(int keyCode, KeyEvent event) {
    if (keyCode == KeyEvent.KEYCODE_BACK) {
      event.startTracking();
      return true;
    }
    return false;
  }

  public boolean onKeyUp(int keyCode, KeyEvent event) {
    if (keyCode == KeyEvent.KEYCODE_BACK && event.isTracking() && !event.isCanceled()) {
      onBackPressed();
      return true;
    }
    return false;
  }

  /**
   * Before API 31 the activity finishes; from 31 the root activity of a
   * launcher task (the game's) is moved to the back with its task instead.
   *
   * @deprecated from API 33 (OnBackInvokedCallback)
   */
  @Deprecated
  public void onBackPressed() {
    if (Build.VERSION.SDK_INT >= 31) moveTaskToBack(false);
    else finish();
  }

  public boolean moveTaskToBack(boolean nonRoot) {
    movedToBack = true;
    return true;
  }

  /** API 33. */
  public OnBackInvokedDispatcher getOnBackInvokedDispatcher() {
    if (Build.VERSION.SDK_INT < 33) throw new NoSuchMethodError("getOnBackInvokedDispatcher is API 33");
    return new OnBackInvokedDispatcher() {
      @Override
      public void registerOnBackInvokedCallback(int priority, OnBackInvokedCallback callback) {
        if (uiThread != null && Thread.currentThread() != uiThread)
          throw new IllegalStateException("back callbacks are registered on the UI thread");
        backCallbacksRegistered.remove(callback);
        backCallbacksRegistered.add(callback);
      }

      @Override
      public void unregisterOnBackInvokedCallback(OnBackInvokedCallback callback) {
        backCallbacksRegistered.remove(callback);
      }
    };
  }

  public void setContentView(View view) {
    content = view;
  }

  public final void runOnUiThread(Runnable action) {
    if (Thread.currentThread() == uiThread) {
      action.run();
      return;
    }
    synchronized (uiTasks) {
      uiTasks.add(action);
    }
  }

  public void finish() {
    finishing = true;
  }

  public boolean isFinishing() {
    return finishing;
  }

  public boolean isDestroyed() {
    return destroyed;
  }

  // --- The test's handles ----------------------------------------------------------

  public View simContent() {
    return content;
  }

  /** Created and resumed, as a launch does; the window has the focus. */
  public void simLaunch() {
    uiThread = Thread.currentThread();
    onCreate(null);
    simResume();
    onWindowFocusChanged(true);
  }

  public void simPause() {
    if (!resumed) return;
    resumed = false;
    onPause();
  }

  public void simResume() {
    if (resumed) return;
    resumed = true;
    movedToBack = false;
    onResume();
  }

  /** Paused if need be, destroyed, and its views taken off the window (their GL threads end). */
  public void simDestroy() {
    simPause();
    destroyed = true;
    onDestroy();
    if (content != null) content.simDetach();
  }

  /** Another window took the focus (the bars show) and gave it back. */
  public void simFocusAway() {
    getWindow().simFocusLost();
    onWindowFocusChanged(false);
    onWindowFocusChanged(true);
  }

  /** The task went to the back (the platform's back on a root activity from API 31). */
  public boolean simMovedToBack() {
    return movedToBack;
  }

  /** The callbacks now registered. */
  public int simBackCallbackCount() {
    return backCallbacksRegistered.size();
  }

  /** A touch on the content view. */
  public boolean simTouch(MotionEvent event) {
    return content.onTouchEvent(event);
  }

  /** A key other than back, down: the focused content view first, then the activity. */
  public boolean simKey(int keyCode) {
    KeyEvent e = new KeyEvent(KeyEvent.ACTION_DOWN, keyCode);
    return content.onKeyDown(keyCode, e) || onKeyDown(keyCode, e);
  }

  /** The user's back (button or gesture), delivered as this device would. */
  @SuppressWarnings("deprecation")
  public void simBack() {
    if (Build.VERSION.SDK_INT >= 33 && backCallbacks) {
      if (!backCallbacksRegistered.isEmpty())
        backCallbacksRegistered.get(backCallbacksRegistered.size() - 1).onBackInvoked();
      else if (Build.VERSION.SDK_INT >= 31) moveTaskToBack(false);
      else finish();
      return;
    }
    int code = KeyEvent.KEYCODE_BACK;
    KeyEvent down = new KeyEvent(KeyEvent.ACTION_DOWN, code);
    if (!content.onKeyDown(code, down)) onKeyDown(code, down);
    KeyEvent up = KeyEvent.simUp(down);
    if (!content.onKeyUp(code, up)) onKeyUp(code, up);
  }

  /** Runs what other threads handed to the UI thread. */
  public void simRunUiTasks() {
    List<Runnable> now;
    synchronized (uiTasks) {
      now = new ArrayList<>(uiTasks);
      uiTasks.clear();
    }
    for (Runnable r : now) r.run();
  }
}
