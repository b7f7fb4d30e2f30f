// Settings of this build of the extension. The build writes this file afresh
// into the application bundle with the native-messaging host name it was
// configured with; this copy holds the default, for running from source.
globalThis.KadrelConfig = Object.freeze({ hostName: "com.kadrel.desktop" });
