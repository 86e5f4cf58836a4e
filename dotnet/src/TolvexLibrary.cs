using System;
using System.Text;

namespace Tolvex
{
    /// <summary>
    /// The native Tolvex library under this package: which file is used, its
    /// version, its result-code texts and its call trace.
    /// </summary>
    /// <remarks>
    /// The library is found on first use: the file given to <see cref="UseLibrary"/>, else the one
    /// named by the environment variable TOLVEX_LIBRARY, else Tolvex.dll (libTolvex.so.3 on Linux)
    /// beside this assembly or in its runtimes/RID/native folder, else the system's search. It is
    /// opened before the first call that talks to a board and closed when the process ends.
    /// </remarks>
    public static class TolvexLibrary
    {
        private const int VersionBufferSize = 64;

        /// <summary>Names the library file to load; call it before anything else of this package.</summary>
        /// <param name="path">The library file (Tolvex.dll of the process's bitness, or libTolvex.so.3).</param>
        /// <exception cref="ArgumentNullException"><paramref name="path"/> is null.</exception>
        /// <exception cref="ArgumentException"><paramref name="path"/> is empty.</exception>
        /// <exception cref="InvalidOperationException">Another file is loaded already.</exception>
        public static void UseLibrary(string path)
        {
            Arguments.NotNull(path, "path");
            if (path.Length == 0) throw new ArgumentException("the library path must not be empty", "path");
            Session.UseLibrary(path);
        }

        /// <summary>The file (or, from the system's search, the name) the library was loaded from; loads it.</summary>
        /// <exception cref="TolvexLibraryNotFoundException">No library could be loaded.</exception>
        public static string Source
        {
            get { return Session.Source; }
        }

        /// <summary>
        /// Opens the library again, so that it lists the PC's network adapters as they are now (an
        /// adapter that came up since, such as a USB Ethernet adapter or a VPN). Discovery, scans and
        /// address assignment do this themselves; other calls use the adapters of the last open.
        /// </summary>
        /// <exception cref="TolvexLibraryNotFoundException">No library could be loaded.</exception>
        /// <exception cref="TolvexException">The library could not be opened (no network adapter, say).</exception>
        public static void Reopen()
        {
            Session.Reopen();
        }

        /// <summary>The library's version text, "Tolvex.dll Rev. 3.97.F.02".</summary>
        /// <exception cref="TolvexLibraryNotFoundException">No library could be loaded.</exception>
        public static string Version
        {
            get
            {
                var text = new byte[VersionBufferSize];
                int length = text.Length;
                ResultCodes.Check(Session.Plain(n => n.En_Get_Dll_Version(text, ref length)), "reading the library version");
                if (length < 0 || length >= text.Length) throw ResultCodes.BadReply("the library reported a version of " + length + " bytes");
                return Encoding.ASCII.GetString(text, 0, length);
            }
        }

        /// <summary>The library's version as numbers: 3.97.15.2 for "3.97.F.02".</summary>
        /// <exception cref="TolvexLibraryNotFoundException">No library could be loaded.</exception>
        public static Version VersionNumbers
        {
            get
            {
                int major = 0, minor = 0, revision = 0, build = 0;
                ResultCodes.Check(Session.Plain(n => n.Tvx_GetVersion(ref major, ref minor, ref revision, ref build)), "reading the library version");
                return new Version(major, minor, revision, build);
            }
        }

        /// <summary>A result code's constant name, such as "ERR_TIMEOUT_ONREAD" ("code N" outside the table).</summary>
        /// <param name="code">A result code.</param>
        /// <returns>The name.</returns>
        public static string ResultName(int code)
        {
            return ResultCodes.Describe(code).Name;
        }

        /// <summary>A result code's message: the panel's Japanese text, or its English text.</summary>
        /// <param name="code">A result code.</param>
        /// <param name="english">true for the English text, false for the panel's.</param>
        /// <returns>The text.</returns>
        public static string ResultMessage(int code, bool english)
        {
            ResultCodes.Description d = ResultCodes.Describe(code);
            return english ? d.EnglishText : d.PanelMessage;
        }

        /// <summary>
        /// Appends one line per call of every export to a file from now on; null or "" switches the
        /// trace off. The environment variable TOLVEX_TRACE does the same for programs that cannot be
        /// changed.
        /// </summary>
        /// <param name="path">The trace file, or null.</param>
        /// <exception cref="ArgumentException">The path is not text of the system code page.</exception>
        /// <exception cref="TolvexException">The file cannot be opened (the trace stays off).</exception>
        public static void SetTrace(string path)
        {
            if (!string.IsNullOrEmpty(path)) Arguments.Text(path, "path");
            ResultCodes.Check(Session.Plain(n => n.Tvx_SetTrace(path)), "tracing to " + (path ?? "nothing"));
        }
    }
}
