/* The engine's C interface: what the runner, the plug-ins and the app library see of it.
 *
 * The engine hosts the app library inside a Qt Quick window. The runner builds a project record,
 * creates a view controller (which creates and runs the engine: it loads the app library and calls
 * its entry on the next turn of the event loop), registers the plug-ins, and runs the loop.
 * Plug-ins and the app talk only through the messenger's named channels.
 *
 * Everything here is called on the UI thread. */
#ifndef NESTBAY_ENGINE_H
#define NESTBAY_ENGINE_H

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32)
#define NB_EXPORT __declspec(dllexport)
#else
#define NB_EXPORT __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef struct NbEngine_* NbEngineRef;
typedef struct NbViewController_* NbViewControllerRef;
typedef struct NbView_* NbViewRef;
typedef struct NbMessenger_* NbMessengerRef;
typedef struct NbPluginRegistrar_* NbPluginRegistrarRef;
typedef struct NbMessageResponseHandle_ NbMessageResponseHandle;

/* The engine's start-up inputs. Relative paths are resolved against the executable's folder. */
typedef struct {
  size_t struct_size;
  const char* assets_path;      /* "data/assets" */
  const char* icu_data_path;    /* "data/icudtl.dat"; may be absent on disk (Qt brings its own ICU) */
  const char* app_library_path; /* "data/app.so" */
  const char* entry_point;      /* NULL or "" for the default entry, NB_APP_DEFAULT_ENTRY */
  int entry_argc;
  const char** entry_argv;      /* UTF-8, copied by the engine */
  int option_a;                 /* reserved, 0 */
  int option_b;                 /* reserved, 0 */
  const char* product_version;  /* "1.0.2+3"; becomes the application version */
} NbProjectRecord;

/* What the engine hands the app library's entry. Valid for the engine's lifetime. */
typedef struct {
  size_t struct_size;
  NbEngineRef engine;
  NbMessengerRef messenger;
  NbViewRef view;
  int argc;
  const char** argv;
  const char* assets_path; /* absolute */
} NbAppLaunch;

#define NB_APP_DEFAULT_ENTRY "nestbay_app_main"
typedef int (*NbAppEntry)(const NbAppLaunch* launch);

/* ---- engine ---- */
NB_EXPORT NbEngineRef nb_engine_create(const NbProjectRecord* project);
NB_EXPORT bool nb_engine_destroy(NbEngineRef engine);
NB_EXPORT bool nb_engine_is_running(NbEngineRef engine);
NB_EXPORT NbMessengerRef nb_engine_get_messenger(NbEngineRef engine);
/* NULL (and a line on standard error) when the engine is not running. */
NB_EXPORT NbPluginRegistrarRef nb_engine_get_plugin_registrar(NbEngineRef engine, const char* plugin_name);
typedef void (*NbVoidCallback)(void* user_data);
/* Called once, after the next frame the engine produces. */
NB_EXPORT void nb_engine_set_next_frame_callback(NbEngineRef engine, NbVoidCallback callback, void* user_data);
NB_EXPORT void nb_engine_reload_system_fonts(NbEngineRef engine);
/* Runs the UI loop until the last window closes; returns its exit code. */
NB_EXPORT int nb_run_loop(void);

/* ---- view controller and view ---- */
/* Takes ownership of the engine and runs it. NULL (and "Failed to create view controller." on
 * standard error) when the engine cannot run; the engine is then already destroyed. */
NB_EXPORT NbViewControllerRef nb_view_controller_create(int width, int height, NbEngineRef engine);
NB_EXPORT void nb_view_controller_destroy(NbViewControllerRef controller);
NB_EXPORT NbEngineRef nb_view_controller_get_engine(NbViewControllerRef controller);
NB_EXPORT NbViewRef nb_view_controller_get_view(NbViewControllerRef controller);
NB_EXPORT void nb_view_controller_force_redraw(NbViewControllerRef controller);
/* The view's native window: a QQuickWindow*. */
NB_EXPORT void* nb_view_get_window(NbViewRef view);
NB_EXPORT void nb_view_show(NbViewRef view);

/* ---- hosting the view in a window of the runner's own ----
 * Window handles, message parameters and results travel as pointer-sized integers, so this header
 * needs no platform header. */
/* The view's window as the windowing system knows it (a window handle on Windows). */
NB_EXPORT intptr_t nb_view_get_native_window(NbViewRef view);
/* Offers a message of the host's top-level window to the engine; true, with *result set, when the
 * engine handled it and the host must not. */
NB_EXPORT bool nb_view_controller_handle_top_level_message(NbViewControllerRef controller, intptr_t window,
                                                           unsigned message, uintptr_t wparam, intptr_t lparam,
                                                           intptr_t* result);
/* Dots per inch of a monitor (a monitor handle on Windows; 0 for the primary screen). */
NB_EXPORT unsigned nb_get_dpi_for_monitor(intptr_t monitor);
/* After the host has redirected the standard streams (a console made at start), the engine's own
 * output follows them again. */
NB_EXPORT void nb_engine_resync_output_streams(void);

/* ---- messenger ---- */
typedef struct {
  size_t struct_size;
  const char* channel;
  const uint8_t* message;
  size_t message_size;
  const NbMessageResponseHandle* response_handle;
} NbMessengerMessage;

typedef void (*NbMessageCallback)(NbMessengerRef messenger, const NbMessengerMessage* message, void* user_data);
/* data == NULL when no handler answered. */
typedef void (*NbBinaryReply)(const uint8_t* data, size_t data_size, void* user_data);

NB_EXPORT bool nb_messenger_send(NbMessengerRef messenger, const char* channel, const uint8_t* message,
                                 size_t message_size);
NB_EXPORT bool nb_messenger_send_with_reply(NbMessengerRef messenger, const char* channel, const uint8_t* message,
                                            size_t message_size, NbBinaryReply reply, void* user_data);
/* Answers a message once; a second answer is refused (standard error). */
NB_EXPORT void nb_messenger_send_response(NbMessengerRef messenger, const NbMessageResponseHandle* handle,
                                          const uint8_t* data, size_t data_size);
/* callback NULL removes the channel's handler. */
NB_EXPORT void nb_messenger_set_callback(NbMessengerRef messenger, const char* channel, NbMessageCallback callback,
                                         void* user_data);
NB_EXPORT NbMessengerRef nb_messenger_add_ref(NbMessengerRef messenger);
NB_EXPORT void nb_messenger_release(NbMessengerRef messenger);
NB_EXPORT bool nb_messenger_is_available(NbMessengerRef messenger);
NB_EXPORT NbMessengerRef nb_messenger_lock(NbMessengerRef messenger);
NB_EXPORT void nb_messenger_unlock(NbMessengerRef messenger);

/* ---- plug-in registrar ---- */
NB_EXPORT NbMessengerRef nb_plugin_registrar_get_messenger(NbPluginRegistrarRef registrar);
NB_EXPORT NbViewRef nb_plugin_registrar_get_view(NbPluginRegistrarRef registrar);
/* The program's arguments after its name, as in the project record (UTF-8, NULL-terminated array;
 * *argc, when given, receives the count). Valid for the engine's lifetime. */
NB_EXPORT const char* const* nb_plugin_registrar_get_arguments(NbPluginRegistrarRef registrar, int* argc);

#ifdef __cplusplus
}
#endif

#endif
