/*
 * Maps saved windows and scenes to JSON objects: each codec pairs JSON keys with the record
 * members they fill, and the shared record codec reads, writes and validates by walking that list.
 * A scene's displays, windows and wallpaper use the codecs from the headers included here. Each
 * list's order is the order in which keys are written and checked, so the first failing field in
 * it decides the error.
 */
#pragma once

#include "json/BrowserJson.hpp"
#include "json/Codec.hpp"
#include "json/DisplayJson.hpp"
#include "json/GeometryJson.hpp"
#include "json/SceneWallpaperJson.hpp"
#include "json/WindowLaunchJson.hpp"
#include "json/WindowSnapshotJson.hpp"
#include "kadrel/Scene.hpp"

namespace kadrel::json {

template <>
struct Codec<SavedWindow> : RecordCodec<SavedWindow> {
  // Reordering these entries changes both the written key order and which error a document with
  // several bad fields reports.
  static constexpr auto fields = std::tuple{Field{"browser", &SavedWindow::browser},
                                            Field{"snapshot", &SavedWindow::snapshot},
                                            Field{"id", &SavedWindow::id},
                                            Field{"bundleID", &SavedWindow::bundleID},
                                            Field{"appName", &SavedWindow::appName},
                                            Field{"identifier", &SavedWindow::identifier},
                                            Field{"title", &SavedWindow::title},
                                            Field{"displayID", &SavedWindow::displayID},
                                            Field{"frame", &SavedWindow::frame},
                                            Field{"launch", &SavedWindow::launch},
                                            Field{"workspace", &SavedWindow::workspace}};
};

template <>
struct Codec<Scene> : RecordCodec<Scene> {
  // An optional member may be absent or null; any other member missing from the object throws a
  // missing-key error with its key prepended.
  static constexpr auto fields = std::tuple{Field{"id", &Scene::id},
                                            Field{"name", &Scene::name},
                                            Field{"updated", &Scene::updated},
                                            Field{"displays", &Scene::displays},
                                            Field{"windows", &Scene::windows},
                                            Field{"wallpaper", &Scene::wallpaper},
                                            Field{"autoRestore", &Scene::autoRestore}};
};

}  // namespace kadrel::json
