/*
 * Serves the simulated camera as H.264 over RTSP from a private GLib main loop on its own thread.
 * start() checks the settings and plugins, builds the server with its limits and logins, binds,
 * and then starts the thread. When a client asks for the stream, the factory builds a media from
 * the launch line, mediaConfigure attaches a FrameFeed to its appsrc, and needData renders frames
 * on demand. stop() quits the loop, joins the thread and only then releases the GLib objects.
 */
#include "RtspServer.h"

#include <gst/app/gstappsrc.h>
#include <gst/gst.h>
#include <gst/rtsp-server/rtsp-server.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "Pipeline.h"

namespace sensord {

namespace {

// The frames of one media (shared by every viewer): the pipeline's own
// instance, paced to the frame rate from the first frame.
struct FrameFeed {
    iapipe::Pipeline pipeline;
    int width, height, fps;
    guint64 frameNumber = 0;
    std::chrono::steady_clock::time_point start;

    FrameFeed(const iapipe::LinearFrame& scene, int w, int h, int f) : pipeline(scene), width(w), height(h), fps(f) {}
};

void freeFeed(gpointer data) { delete static_cast<FrameFeed*>(data); }

// appsrc asks for a frame: render it from what the simulated library holds
// now, no earlier than its time.
void needData(GstAppSrc* src, guint, gpointer data) {
    FrameFeed& feed = *static_cast<FrameFeed*>(data);
    if (feed.frameNumber == 0) feed.start = std::chrono::steady_clock::now();
    // Each due time is counted from the first frame, so rounding does not add up: at 30 fps frame
    // 30 is due at exactly 1000000 microseconds, where adding 33333 thirty times would give
    // 999990.
    auto due = feed.start + std::chrono::microseconds(feed.frameNumber * 1000000 / static_cast<guint64>(feed.fps));
    std::this_thread::sleep_until(due);
    const iapipe::Frame& frame = feed.pipeline.render(iapipe::receivedNow(), feed.width, feed.height);
    // The buffer holds its own copy of the pixels, since it travels down the pipeline after this
    // call returns.
    GstBuffer* buffer = gst_buffer_new_allocate(nullptr, frame.rgb.size(), nullptr);
    gst_buffer_fill(buffer, 0, frame.rgb.data(), frame.rgb.size());
    // Timestamps come from the frame number, not the clock, so they stay evenly spaced when
    // rendering is late: frame 50 at 25 fps is stamped 2 seconds.
    GST_BUFFER_PTS(buffer) = gst_util_uint64_scale(feed.frameNumber, GST_SECOND, static_cast<guint64>(feed.fps));
    GST_BUFFER_DURATION(buffer) = gst_util_uint64_scale(1, GST_SECOND, static_cast<guint64>(feed.fps));
    ++feed.frameNumber;
    // The push takes over the buffer's reference, so it is not released here.
    gst_app_src_push_buffer(src, buffer);
}

// Two names here are fixed by others: mediaConfigure looks up "frames", and the RTSP server finds
// the payloader by "pay0". config-interval=1 repeats the H.264 parameter sets every second, so a
// viewer joining the shared stream late can start decoding.
std::string launchLine(const RtspSettings& s) {
    // One encoder thread, the fastest preset, no frame look-ahead: bounded
    // CPU and latency per stream.
    return "( appsrc name=frames is-live=true format=time max-bytes=0 block=false "
           "! videoconvert ! video/x-raw,format=I420 "
           "! x264enc threads=1 speed-preset=ultrafast tune=zerolatency bitrate=" +
           std::to_string(s.bitrateKbps) + " key-int-max=" + std::to_string(s.gopFrames) +
           " ! video/x-h264,profile=baseline ! rtph264pay name=pay0 pt=96 config-interval=1 )";
}

}  // namespace

// What the GStreamer callbacks reach through their data pointer. It lives on the heap at a fixed
// address and must outlast the server thread.
struct RtspServer::State {
    const iapipe::LinearFrame scene;
    GMainContext* context = nullptr;
    GMainLoop* loop = nullptr;
    GstRTSPServer* server = nullptr;
    guint source = 0;
    std::thread thread;
    // Atomic because client signals may arrive on GStreamer's own client threads.
    std::atomic<unsigned> connections{0};
    RtspSettings settings;

    explicit State(const iapipe::LinearFrame& s) : scene(s) {}
};

namespace {

// Each media's appsrc gets its own frames.
void mediaConfigure(GstRTSPMediaFactory*, GstRTSPMedia* media, gpointer data) {
    RtspServer::State& state = *static_cast<RtspServer::State*>(data);
    const RtspSettings& s = state.settings;
    GstElement* bin = gst_rtsp_media_get_element(media);
    // Both lookups return references of their own, released at the end of the function.
    GstElement* src = gst_bin_get_by_name_recurse_up(GST_BIN(bin), "frames");
    GstCaps* caps =
        gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "RGB", "width", G_TYPE_INT, s.width, "height",
                            G_TYPE_INT, s.height, "framerate", GST_TYPE_FRACTION, s.fps, 1, nullptr);
    gst_app_src_set_caps(GST_APP_SRC(src), caps);
    gst_caps_unref(caps);
    GstAppSrcCallbacks callbacks = {};
    callbacks.need_data = needData;
    // appsrc copies the callback table, so a local one will do. It also takes over the new
    // FrameFeed and deletes it through freeFeed when the callbacks are dropped.
    gst_app_src_set_callbacks(GST_APP_SRC(src), &callbacks, new FrameFeed(state.scene, s.width, s.height, s.fps),
                              freeFeed);
    gst_object_unref(src);
    gst_object_unref(bin);
}

// Every session gets the timeout of the settings.
void newSession(GstRTSPClient*, GstRTSPSession* session, gpointer data) {
    gst_rtsp_session_set_timeout(session, static_cast<guint>(
                                              static_cast<RtspServer::State*>(data)->settings.sessionTimeoutSeconds));
}

void clientClosed(GstRTSPClient*, gpointer data) { --static_cast<RtspServer::State*>(data)->connections; }

// Connections beyond the bound are closed at once.
void clientConnected(GstRTSPServer*, GstRTSPClient* client, gpointer data) {
    RtspServer::State& state = *static_cast<RtspServer::State*>(data);
    // Connected before the count goes up, so refused connections are counted down as well. With a
    // limit of 16, the 17th client raises the count to 17 and is closed; its closed signal brings
    // the count back to 16.
    g_signal_connect(client, "closed", G_CALLBACK(clientClosed), &state);
    g_signal_connect(client, "new-session", G_CALLBACK(newSession), &state);
    if (++state.connections > state.settings.maxConnections) gst_rtsp_client_close(client);
}

// Sessions whose client stopped sending keep-alives go.
gboolean cleanSessions(gpointer data) {
    GstRTSPServer* server = static_cast<GstRTSPServer*>(data);
    GstRTSPSessionPool* pool = gst_rtsp_server_get_session_pool(server);
    gst_rtsp_session_pool_cleanup(pool);
    g_object_unref(pool);
    // Keeps the timer repeating; quitLoop returns the opposite because it runs once.
    return G_SOURCE_CONTINUE;
}

gboolean quitLoop(gpointer data) {
    g_main_loop_quit(static_cast<GMainLoop*>(data));
    return G_SOURCE_REMOVE;
}

GstRTSPFilterResult dropClient(GstRTSPServer*, GstRTSPClient*, gpointer) { return GST_RTSP_FILTER_REMOVE; }

}  // namespace

RtspServer::RtspServer(const iapipe::LinearFrame& scene, const RtspSettings& settings)
    : m_settings(settings), m_state(new State(scene)) {
    m_state->settings = settings;
}

RtspServer::~RtspServer() { stop(); }

bool RtspServer::start(std::string& error) {
    // Checked before anything is created, so these early returns have nothing to release.
    if (m_settings.logins.empty()) {
        error = "no logins: the stream needs a digest login";
        return false;
    }
    if (!gst_init_check(nullptr, nullptr, nullptr)) {
        error = "GStreamer does not start";
        return false;
    }
    // The launch line is parsed only when a client asks for the stream, so a missing plugin would
    // otherwise surface there and not as a start error.
    for (const char* element : {"appsrc", "videoconvert", "x264enc", "rtph264pay"}) {
        GstElementFactory* f = gst_element_factory_find(element);
        if (f == nullptr) {
            error = std::string("GStreamer has no ") + element + " element";
            return false;
        }
        gst_object_unref(f);
    }
    State& s = *m_state;
    // A context of its own keeps the server independent of any default GLib loop in the process.
    s.context = g_main_context_new();
    s.server = gst_rtsp_server_new();
    gst_rtsp_server_set_address(s.server, m_settings.host.c_str());
    gst_rtsp_server_set_service(s.server, std::to_string(m_settings.port).c_str());

    GstRTSPSessionPool* pool = gst_rtsp_server_get_session_pool(s.server);
    gst_rtsp_session_pool_set_max_sessions(pool, m_settings.maxViewers);
    g_object_unref(pool);

    GstRTSPMediaFactory* factory = gst_rtsp_media_factory_new();
    gst_rtsp_media_factory_set_launch(factory, launchLine(m_settings).c_str());
    // Shared, so further viewers join the running media and its one encoder instead of building
    // another.
    gst_rtsp_media_factory_set_shared(factory, TRUE);
    // The role name must match the one in the token below, or logged-in users are denied. Access
    // lets them see the stream, construct lets them set it up.
    gst_rtsp_media_factory_add_role(factory, "viewer", GST_RTSP_PERM_MEDIA_FACTORY_ACCESS, G_TYPE_BOOLEAN, TRUE,
                                    GST_RTSP_PERM_MEDIA_FACTORY_CONSTRUCT, G_TYPE_BOOLEAN, TRUE, nullptr);
    g_signal_connect(factory, "media-configure", G_CALLBACK(mediaConfigure), m_state.get());
    GstRTSPMountPoints* mounts = gst_rtsp_server_get_mount_points(s.server);
    // The mount points take over the factory's reference, so only mounts is released.
    gst_rtsp_mount_points_add_factory(mounts, m_settings.path.c_str(), factory);
    g_object_unref(mounts);

    GstRTSPAuth* auth = gst_rtsp_auth_new();
    gst_rtsp_auth_set_supported_methods(auth, GST_RTSP_AUTH_DIGEST);
    GstRTSPToken* token = gst_rtsp_token_new(GST_RTSP_TOKEN_MEDIA_FACTORY_ROLE, G_TYPE_STRING, "viewer", nullptr);
    // Every login gets the same token, and so the same rights.
    for (const auto& login : m_settings.logins)
        gst_rtsp_auth_add_digest(auth, login.first.c_str(), login.second.c_str(), token);
    gst_rtsp_token_unref(token);
    gst_rtsp_server_set_auth(s.server, auth);
    g_object_unref(auth);

    // Connected before the server is attached, so no client can arrive uncounted.
    g_signal_connect(s.server, "client-connected", G_CALLBACK(clientConnected), m_state.get());
    s.source = gst_rtsp_server_attach(s.server, s.context);
    // Nothing is running yet, so the objects are released here; stop() will do nothing, as no
    // thread was started.
    if (s.source == 0) {
        error = "cannot listen on " + m_settings.host + ":" + std::to_string(m_settings.port);
        g_object_unref(s.server);
        s.server = nullptr;
        g_main_context_unref(s.context);
        s.context = nullptr;
        return false;
    }
    // Asked of the server because a configured port of 0 lets the system choose one.
    m_nPort = gst_rtsp_server_get_bound_port(s.server);
    // Attached to the private context, so cleaning runs on the server thread; an expired session
    // is found within about two seconds.
    GSource* timer = g_timeout_source_new_seconds(2);
    g_source_set_callback(timer, cleanSessions, s.server, nullptr);
    g_source_attach(timer, s.context);
    g_source_unref(timer);
    s.loop = g_main_loop_new(s.context, FALSE);
    // Captures the State by reference, which holds because stop() joins this thread before
    // clearing it.
    s.thread = std::thread([&s] {
        g_main_context_push_thread_default(s.context);
        g_main_loop_run(s.loop);
        // Every client closed and its media let go before the loop ends.
        gst_rtsp_server_client_filter(s.server, dropClient, nullptr);
        // Handles whatever closing the clients has queued, without blocking, until nothing is
        // ready.
        while (g_main_context_iteration(s.context, FALSE)) {
        }
        g_main_context_pop_thread_default(s.context);
    });
    return true;
}

void RtspServer::stop() {
    State& s = *m_state;
    // Covers a server never started, one that failed to start and a second stop(), such as the
    // destructor's after an explicit one.
    if (!s.thread.joinable()) return;
    // Quit from inside the loop: a quit before the loop runs is not lost.
    GSource* quit = g_idle_source_new();
    g_source_set_callback(quit, quitLoop, s.loop, nullptr);
    g_source_attach(quit, s.context);
    g_source_unref(quit);
    s.thread.join();
    // After the join no loop runs on this context, so the listening source goes first, then the
    // server, loop and context.
    GSource* source = g_main_context_find_source_by_id(s.context, s.source);
    if (source != nullptr) g_source_destroy(source);
    g_object_unref(s.server);
    s.server = nullptr;
    g_main_loop_unref(s.loop);
    s.loop = nullptr;
    g_main_context_unref(s.context);
    s.context = nullptr;
}

// The port is 0 until start() has succeeded. The path is appended as it is, so it must begin with
// a slash.
std::string RtspServer::uri(const std::string& host) const {
    return "rtsp://" + host + ":" + std::to_string(m_nPort) + m_settings.path;
}

}  // namespace sensord
