using System;
using System.Threading;

namespace Tolvex
{
    /// <summary>
    /// The one way into the library. Its port and time limit are process-wide,
    /// so a call that depends on them holds one lock while it sets them and
    /// makes the call. The library is loaded on first use and opened before
    /// the first call that talks to a board; again at the next such call after
    /// an open that failed (no network adapter yet, say); again before every
    /// discovery, scan and address assignment, which search the PC's adapters
    /// as they are then; and when asked (Reopen). It is closed when the
    /// process ends.
    /// </summary>
    internal static class Session
    {
        /// <summary>The library's own time limit after opening.</summary>
        internal const int DefaultTimeoutMs = 5000;

        private static readonly object Gate = new object();
        private static NativeMethods library;
        private static string source;
        private static string explicitPath;
        private static bool opened;
        private static bool closeRegistered;

        internal static void UseLibrary(string path)
        {
            lock (Gate)
            {
                if (library != null)
                {
                    if (string.Equals(System.IO.Path.GetFullPath(path), source, StringComparison.Ordinal)) return;
                    throw new InvalidOperationException("the Tolvex library is already loaded from " + source);
                }
                explicitPath = path;
            }
        }

        /// <summary>The loaded library (loaded on first use), not opened.</summary>
        internal static NativeMethods Library
        {
            get
            {
                lock (Gate)
                {
                    if (library == null) library = NativeLibraryFile.Load(explicitPath, out source);
                    return library;
                }
            }
        }

        internal static string Source
        {
            get
            {
                lock (Gate)
                {
                    if (library == null) library = NativeLibraryFile.Load(explicitPath, out source);
                    return source;
                }
            }
        }

        /// <summary>
        /// Runs one call with the library open (opened again first with
        /// <paramref name="freshAdapters"/>), the board port set (port 0: left as
        /// it is) and the time limit set; a negative result becomes the exception
        /// of its family, with <paramref name="what"/> as its detail.
        /// </summary>
        internal static int Call(int port, int timeoutMs, Func<NativeMethods, int> call, Func<string> what, bool freshAdapters = false)
        {
            lock (Gate)
            {
                NativeMethods native = Library;
                if (freshAdapters || !opened) Open(native);
                if (port != 0) ResultCodes.Check(native.En_Set_PortNo(port), "setting the board port " + port);
                ResultCodes.Check(native.Tvx_SetIoTimeout(timeoutMs), "setting the time limit " + timeoutMs + " ms");
                int result = call(native);
                return result < 0 ? ResultCodes.Check(result, what()) : result;
            }
        }

        /// <summary>A call that needs neither an open library nor the board port (version, checks).</summary>
        internal static T Plain<T>(Func<NativeMethods, T> call)
        {
            return call(Library);
        }

        /// <summary>Whether the library takes this limit of a wait (Tvx_SetIoTimeout); the limit in force stays.</summary>
        internal static bool TakesTimeout(int milliseconds)
        {
            lock (Gate)
            {
                NativeMethods native = Library;
                int before = native.Tvx_GetIoTimeout();
                bool taken = native.Tvx_SetIoTimeout(milliseconds) == 0;
                native.Tvx_SetIoTimeout(before);
                return taken;
            }
        }

        internal static void Reopen()
        {
            lock (Gate)
            {
                Open(Library);
            }
        }

        // Opens the library, first closing it when it is open.
        private static void Open(NativeMethods native)
        {
            if (opened)
            {
                native.En_Close();
                opened = false;
            }
            ResultCodes.Check(native.En_Open(), "opening the library");
            opened = true;
            if (!closeRegistered)
            {
                AppDomain.CurrentDomain.ProcessExit += CloseAtExit;
                closeRegistered = true;
            }
        }

        private static void CloseAtExit(object sender, EventArgs e)
        {
            // A thread may still be inside a call; its waits are bounded, but the
            // process may not wait for them.
            if (!Monitor.TryEnter(Gate, 1000)) return;
            try
            {
                if (opened) library.En_Close();
                opened = false;
            }
            finally
            {
                Monitor.Exit(Gate);
            }
        }
    }
}
