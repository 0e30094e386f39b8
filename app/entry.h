// The library's entry points, called by the host (the Java host through JNI,
// or the desktop host). All run on the main (GL) thread except the two host
// callbacks (scaleMyView, saveShareCallback), which may come from any thread.
#pragma once

#include <string>
#include <vector>

namespace game {

// Renderer initialisation with the surface size in pixels: the first call
// creates and runs the application (launch); later calls (context re-created)
// restore GL state and post "event_come_to_foreground".
void rendererInit(int width, int height);
// One frame.
void renderFrame();
void onPause();                               // application to the background
void onResume();                              // back to the foreground
void touchesBegin(int id, float x, float y);  // surface pixels, origin top-left
void touchesMove(const std::vector<int>& ids, const std::vector<float>& xs, const std::vector<float>& ys);
void touchesEnd(int id, float x, float y);
void touchesCancel(const std::vector<int>& ids, const std::vector<float>& xs, const std::vector<float>& ys);
// Android key codes; 4 is the back key. Returns true when handled.
bool keyDown(int keyCode);
// Host-to-game callbacks.
void scaleMyView(const std::string& text);
void saveShareCallback();
// True once the game has ended the director (the host should quit).
bool hasEnded();
// True once the first renderer initialisation has launched the application.
bool isLaunched();
// Tears the application down so a new launch can follow (tests).
void shutdown();

}  // namespace game
