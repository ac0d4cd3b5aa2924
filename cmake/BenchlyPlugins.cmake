# The nine platform plug-ins, by registration name (the order of registration is the host's).
set(BENCHLY_PLUGIN_NAMES
  audio_player alert_box window_close_hook desktop_notifier screen_info
  crash_reporter url_launcher window_manager window_size)
