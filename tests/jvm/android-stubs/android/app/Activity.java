package android.app;

import android.content.Context;
import android.os.Bundle;
import android.view.KeyEvent;
import android.view.MotionEvent;
import android.view.View;
import java.util.ArrayList;
import java.util.List;

/** The UI thread is the thread that creates the activity; the test runs its queue. */
public class Activity extends Context {
  private final List<Runnable> uiTasks = new ArrayList<>();
  private Thread uiThread;
  private View content;
  private boolean finishing;

  protected void onCreate(Bundle savedInstanceState) {}

  protected void onResume() {}

  protected void onPause() {}

  protected void onDestroy() {}

  public boolean onKeyDown(int keyCode, KeyEvent event) {
    return false;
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

  // --- The test's handles ----------------------------------------------------------

  public View simContent() {
    return content;
  }

  /** Created and resumed, as a launch does. */
  public void simLaunch() {
    uiThread = Thread.currentThread();
    onCreate(null);
    onResume();
  }

  public void simPause() {
    onPause();
  }

  public void simResume() {
    onResume();
  }

  /** A touch on the content view. */
  public boolean simTouch(MotionEvent event) {
    return content.onTouchEvent(event);
  }

  /** A key: the focused content view first, then the activity. */
  public boolean simKey(int keyCode) {
    KeyEvent e = new KeyEvent(KeyEvent.ACTION_DOWN, keyCode);
    return content.onKeyDown(keyCode, e) || onKeyDown(keyCode, e);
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
