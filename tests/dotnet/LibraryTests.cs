using System;
using System.Collections.Generic;
using System.IO;
using System.Linq;
using System.Reflection;
using System.Runtime.Versioning;
using NUnit.Framework;

namespace Tolvex.Tests
{
    /// <summary>The library under the package: which file is loaded and how it is found, its version, the assembly's target.</summary>
    [TestFixture]
    public class LibraryTests
    {
        private static string VersionText
        {
            get { return File.ReadAllLines(TestEnvironment.SourceFile("VERSION"))[0].Trim(); }
        }

        // "3.97.F.02" -> 3.97.15.2 (the revision letter as a base-36 digit).
        private static Version NumericVersion
        {
            get
            {
                string[] parts = VersionText.Split('.');
                return new Version(int.Parse(parts[0]), int.Parse(parts[1]), "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ".IndexOf(parts[2], StringComparison.Ordinal), int.Parse(parts[3]));
            }
        }

        [Test]
        public void TheLibraryAndItsVersion()
        {
            Assert.AreEqual(Path.GetFullPath(Environment.GetEnvironmentVariable("TOLVEX_LIBRARY")), TolvexLibrary.Source);
            Assert.AreEqual("Tolvex.dll Rev. " + VersionText, TolvexLibrary.Version);
            Assert.AreEqual(NumericVersion, TolvexLibrary.VersionNumbers);
            Assert.AreEqual("ERR_SENDERR", TolvexLibrary.ResultName(-201));
            Assert.AreEqual("network error: send failed", TolvexLibrary.ResultMessage(-201, true));
            Assert.AreEqual("：ERR_SENDERR                     ネットワーク異常", TolvexLibrary.ResultMessage(-201, false));
            TolvexLibrary.UseLibrary(TolvexLibrary.Source);  // the same file: nothing changes
            Assert.Throws<InvalidOperationException>(() => TolvexLibrary.UseLibrary("/elsewhere/libTolvex.so.3"));
        }

        [Test]
        public void TheAssemblyTargetsNetFramework462AndReferencesNothingNewer()
        {
            Assembly package = typeof(Board).Assembly;
            Assert.AreEqual(NumericVersion, package.GetName().Version);
            var target = (TargetFrameworkAttribute)package.GetCustomAttributes(typeof(TargetFrameworkAttribute), false).Single();
            Assert.AreEqual(".NETFramework,Version=v4.6.2", target.FrameworkName);
            foreach (AssemblyName reference in package.GetReferencedAssemblies())
            {
                CollectionAssert.Contains(new[] { "mscorlib", "System", "System.Core" }, reference.Name);
                Assert.AreEqual(new Version(4, 0, 0, 0), reference.Version, reference.Name);
            }
        }

        // A program folder as NuGet leaves it for a .NET program: the assembly
        // beside the program, the library under runtimes/linux-x64/native.
        private static string ProgramFolder(string name)
        {
            string folder = Path.Combine(TestEnvironment.WorkFolder, name);
            Directory.CreateDirectory(folder);
            foreach (string file in new[] { "TolvexExamples.exe", "Tolvex.Net.dll" })
            {
                File.Copy(Path.Combine(TestEnvironment.BinFolder, file), Path.Combine(folder, file), true);
            }
            return folder;
        }

        private static Dictionary<string, string> WithoutLibraryVariable()
        {
            return new Dictionary<string, string> { { "TOLVEX_LIBRARY", null }, { "LD_LIBRARY_PATH", null } };
        }

        [Test]
        public void TheLibraryIsFoundUnderRuntimesBesideTheAssembly()
        {
            string folder = ProgramFolder("runtimes-layout");
            string native = Path.Combine(folder, "runtimes", NativeLibraryFile.RuntimeIdentifier(), "native");
            Directory.CreateDirectory(native);
            File.Copy(TestEnvironment.Required("TOLVEX_LIBRARY"), Path.Combine(native, "libTolvex.so.3"), true);
            using (Simulator sim = Simulator.Start("--idn", "FOUND,IN,RUNTIMES"))
            {
                var outcome = ExampleProgram.Run(Path.Combine(folder, "TolvexExamples.exe"), WithoutLibraryVariable(),
                    "query", "127.0.0.1", "--port", sim.Port.ToString(), "*IDN?");
                Assert.AreEqual(0, outcome.ExitCode, outcome.Errors);
                Assert.AreEqual(new[] { "*IDN? -> FOUND,IN,RUNTIMES" }, outcome.Lines);
            }
        }

        [Test]
        public void ALibraryThatCannotBeLoadedIsSaidWithEverythingTried()
        {
            string folder = ProgramFolder("bad-libraries");
            // A 32-bit ELF header beside the assembly, and no library at all under runtimes.
            var elf32 = new byte[64];
            new byte[] { 0x7F, (byte)'E', (byte)'L', (byte)'F', 1, 1, 1 }.CopyTo(elf32, 0);
            File.WriteAllBytes(Path.Combine(folder, "libTolvex.so.3"), elf32);
            File.WriteAllText(Path.Combine(folder, "libTolvex.so"), "not a library");
            var outcome = ExampleProgram.Run(Path.Combine(folder, "TolvexExamples.exe"), WithoutLibraryVariable(), "query", "127.0.0.1", "*IDN?");
            Assert.AreEqual(3, outcome.ExitCode, outcome.Output);
            StringAssert.StartsWith("the Tolvex library was not found; tried:", outcome.Errors);
            StringAssert.Contains(Path.Combine(folder, "libTolvex.so.3") + " (package folder): a 32-bit library, this process is " + (IntPtr.Size * 8) + "-bit", outcome.Errors);
            StringAssert.Contains(Path.Combine(folder, "libTolvex.so") + " (package folder): ", outcome.Errors);
            StringAssert.Contains(Path.Combine(folder, "runtimes", "linux-x64", "native", "libTolvex.so.3") + " (package folder): no such file", outcome.Errors);
            StringAssert.Contains("libTolvex.so.3 (system search, " + (IntPtr.Size * 8) + "-bit): ", outcome.Errors);
            StringAssert.Contains("Set TOLVEX_LIBRARY", outcome.Errors);

            var named = new Dictionary<string, string> { { "TOLVEX_LIBRARY", "/nonexistent/libTolvex.so.3" } };
            outcome = ExampleProgram.Run(Path.Combine(folder, "TolvexExamples.exe"), named, "query", "127.0.0.1", "*IDN?");
            Assert.AreEqual(3, outcome.ExitCode);
            StringAssert.Contains("/nonexistent/libTolvex.so.3 (TOLVEX_LIBRARY): no such file", outcome.Errors);
            StringAssert.DoesNotContain("package folder", outcome.Errors, "TOLVEX_LIBRARY alone is tried");
        }
    }
}
