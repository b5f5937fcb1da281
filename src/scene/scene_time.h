// Scene time: the one rate at which effects turn seconds into scene frames, and the time that asks a scene
// for the frame it used last time.
#pragma once

// Frames of scene animation per second of an effect's local time.
inline constexpr float kSceneFramesPerSecond = 30.0f;

// The scene frame at a time in seconds.
constexpr float SceneFrameAt(float seconds) { return seconds * kSceneFramesPerSecond; }

// Given to CScene::Draw or Animate as the time, it repeats the frame used last time and leaves the camera
// where it is.
inline constexpr float kSameFrameAsLastTime = -2.0f;
