using System;
using System.Collections.Generic;
using System.IO;
using System.Linq;
using System.Reflection;
using System.Runtime.InteropServices;
using System.Text.RegularExpressions;
using NUnit.Framework;

namespace Tolvex.Tests
{
    /// <summary>
    /// The binding's one table of exports against Tolvex.def (the names of both
    /// Windows DLLs) and the headers (the ELF names and every argument type),
    /// and against the built library: no name or signature can drift.
    /// </summary>
    [TestFixture]
    public class ExportTableTests
    {
        private static readonly Regex Prototype = new Regex(@"TOLVEX_API\s+int\s+TOLVEX_CALL\s+(\w+)\s*\(([^)]*)\)\s*;", RegexOptions.Singleline);

        private static List<FieldInfo> Fields
        {
            get { return NativeLibraryFile.Exports().ToList(); }
        }

        private static List<string> DefExports()
        {
            var names = new List<string>();
            bool inside = false;
            foreach (string raw in File.ReadAllLines(TestEnvironment.SourceFile("library", "Tolvex.def")))
            {
                string line = raw.Split(';')[0].Trim();
                if (line.Length == 0) continue;
                if (line == "EXPORTS") { inside = true; continue; }
                if (inside) names.Add(line.Split('=')[0].Trim());
            }
            return names;
        }

        // Every prototype of tolvex.h and tolvex_ext.h: name and argument C types.
        private static Dictionary<string, List<string>> HeaderPrototypes()
        {
            var prototypes = new Dictionary<string, List<string>>();
            foreach (string header in new[] { "tolvex.h", "tolvex_ext.h" })
            {
                string text = File.ReadAllText(TestEnvironment.SourceFile("library", "include", header));
                text = Regex.Replace(text, @"/\*.*?\*/", " ", RegexOptions.Singleline);
                foreach (Match match in Prototype.Matches(text))
                {
                    var types = new List<string>();
                    string arguments = match.Groups[2].Value.Trim();
                    if (arguments != "void")
                    {
                        foreach (string argument in arguments.Split(','))
                        {
                            // "const char *address" -> "const char*"
                            string declaration = Regex.Replace(argument.Trim(), @"\s+", " ");
                            declaration = Regex.Replace(declaration, @"\s*\*\s*", "* ");
                            types.Add(Regex.Replace(declaration, @"\s*\w+$", "").Trim());
                        }
                    }
                    prototypes.Add(match.Groups[1].Value, types);
                }
            }
            return prototypes;
        }

        [Test]
        public void WindowsNamesAreThoseOfTheDef()
        {
            // Tolvex.def is the export table of the 32-bit and of the 64-bit DLL.
            List<string> def = DefExports();
            Assert.That(def.Count(n => !n.StartsWith("Tvx_")), Is.EqualTo(39), "the legacy exports in Tolvex.def");
            foreach (string platform in new[] { "win-x86", "win-x64" })
            {
                var bound = Fields.Select(f => NativeLibraryFile.ExportName(f, true)).ToList();
                Assert.That(bound, Is.Unique, platform);
                Assert.AreEqual("", Difference(def, bound), platform + ": the binding's names against Tolvex.def");
            }
        }

        // Declared by tolvex_ext.h, and bound when the library has it: a library
        // and a Tolvex.def without it may still be those of this tree, where
        // the package then says at its first use that the export is missing.
        private static readonly string[] DeclaredAhead = { "Tvx_SetTrace" };

        private static string Difference(IEnumerable<string> expected, IEnumerable<string> bound)
        {
            var missing = expected.Except(bound).ToList();
            var extra = bound.Except(expected).Except(DeclaredAhead).ToList();
            return (missing.Count > 0 ? "not bound: " + string.Join(", ", missing.ToArray()) + ". " : "")
                + (extra.Count > 0 ? "bound but not exported: " + string.Join(", ", extra.ToArray()) : "");
        }

        [Test]
        public void X86DecorationCountsFourBytesPerArgumentAndEveryExportIsStandardCall()
        {
            foreach (FieldInfo field in Fields)
            {
                string name = NativeLibraryFile.ExportName(field, true);
                int arguments = field.FieldType.GetMethod("Invoke").GetParameters().Length;
                Match decoration = Regex.Match(name, @"^_\w+@(\d+)$");
                if (decoration.Success) Assert.AreEqual(4 * arguments, int.Parse(decoration.Groups[1].Value), name);
                else StringAssert.DoesNotContain("@", name, name);
                var convention = (UnmanagedFunctionPointerAttribute)field.FieldType.GetCustomAttributes(typeof(UnmanagedFunctionPointerAttribute), false).Single();
                Assert.AreEqual(CallingConvention.StdCall, convention.CallingConvention, name);
                Assert.AreEqual(typeof(int), field.FieldType.GetMethod("Invoke").ReturnType, name);
            }
        }

        [Test]
        public void ElfNamesAndArgumentsAreThoseOfTheHeaders()
        {
            Dictionary<string, List<string>> header = HeaderPrototypes();
            Assert.That(header.Count, Is.GreaterThan(39));
            var bound = Fields.ToDictionary(f => NativeLibraryFile.ExportName(f, false));
            Assert.AreEqual("", Difference(header.Keys, bound.Keys), "linux-x64: the binding's names against tolvex.h and tolvex_ext.h");
            foreach (var export in bound)
            {
                ParameterInfo[] parameters = export.Value.FieldType.GetMethod("Invoke").GetParameters();
                List<string> types = header[export.Key];
                Assert.AreEqual(types.Count, parameters.Length, export.Key + ": argument count");
                for (int i = 0; i < types.Count; ++i)
                {
                    CollectionAssert.Contains(Allowed(types[i]), Managed(parameters[i]), export.Key + " argument " + (i + 1) + " (" + types[i] + ")");
                }
            }
        }

        // The managed types that marshal as each C type of the headers.
        private static object[] Allowed(string cType)
        {
            switch (cType)
            {
                case "int": return new object[] { "Int32" };
                case "const char*": return new object[] { "String as LPStr", "Byte[]" };
                case "char*": case "unsigned char*": case "TvxModule*": return new object[] { "Byte[]" };
                case "int*": return new object[] { "Int32&", "Int32[]" };
                case "unsigned short*": return new object[] { "UInt16&", "UInt16[]" };
                case "short*": return new object[] { "Int16&" };
                case "const short*": return new object[] { "Int16[]" };
                case "double*": return new object[] { "Double&" };
                default: return new object[] { "no managed type for " + cType };
            }
        }

        private static string Managed(ParameterInfo parameter)
        {
            Type type = parameter.ParameterType;
            if (type == typeof(string))
            {
                var marshal = (MarshalAsAttribute)parameter.GetCustomAttributes(typeof(MarshalAsAttribute), false).SingleOrDefault();
                return marshal != null && marshal.Value == UnmanagedType.LPStr ? "String as LPStr" : "String without LPStr";
            }
            if (type.IsArray)
            {
                // Pinned, not copied: an array with [In] or [Out] is copied by Mono.
                bool marked = parameter.IsDefined(typeof(InAttribute), false) || parameter.IsDefined(typeof(OutAttribute), false);
                return type.Name + (marked ? " with [In]/[Out]" : "");
            }
            return type.Name;
        }

        [Test]
        public void TheBuiltLibraryHasEveryExport()
        {
            string library = TestEnvironment.Required("TOLVEX_LIBRARY");
            string error;
            IntPtr handle = SystemLoader.Load(library, out error);
            Assert.AreNotEqual(IntPtr.Zero, handle, error);
            var missing = Fields.Select(f => NativeLibraryFile.ExportName(f, false)).Where(n => SystemLoader.Symbol(handle, n) == IntPtr.Zero).ToList();
            List<string> def = DefExports();
            // An export declared ahead is missing from the library exactly when Tolvex.def lacks it.
            CollectionAssert.AreEquivalent(DeclaredAhead.Where(n => !def.Contains(n)), missing, "exports " + library + " lacks");
        }
    }
}
