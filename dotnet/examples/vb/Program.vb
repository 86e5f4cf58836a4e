' Examples of the Tolvex .NET package in VB.NET, one console program (the
' same commands as the C# examples beside it):
'
'   TolvexExamples query 192.168.16.100 "*IDN?" ":INPUT? BYTE0"
'   TolvexExamples query 127.0.0.1 --port 10001 --termination CRLF ":OUTPUT BYTE1,170" ":OUTPUT? BYTE1"
'   TolvexExamples log-ad 192.168.16.100 readings.csv --channels 4 --count 60 --interval 1000
'   TolvexExamples find 00-80-6D-12-34-56
Imports System.Collections.Generic
Imports System.Globalization

Public Module Program

    Public Function Main(args As String()) As Integer
        If args.Length = 0 Then Return Usage()
        Dim rest As New List(Of String)(args)
        rest.RemoveAt(0)
        Try
            Select Case args(0)
                Case "query" : Return QueryExample.Run(New Options(rest))
                Case "log-ad" : Return AdLogExample.Run(New Options(rest))
                Case "find" : Return FindModuleExample.Run(New Options(rest, "--no-version"))
                Case Else : Return Usage()
            End Select
        Catch ex As ArgumentException
            Console.Error.WriteLine(ex.Message)
            Return 2
        Catch ex As DllNotFoundException
            Console.Error.WriteLine(ex.Message)
            Return 3
        End Try
    End Function

    Private Function Usage() As Integer
        Console.Error.WriteLine("usage: TolvexExamples query ADDRESS [--port N] [--termination LF|CR|CRLF|EOT] COMMAND...")
        Console.Error.WriteLine("       TolvexExamples log-ad ADDRESS FILE.csv [--port N] [--channels N] [--count N] [--interval MS] [--range 0-3]")
        Console.Error.WriteLine("       TolvexExamples find MAC [--port N] [--attempts N] [--timeout MS] [--no-version]")
        Return 2
    End Function

End Module

''' <summary>Positional arguments, "--name value" options and the flags named.</summary>
Friend NotInheritable Class Options
    Private ReadOnly named As New Dictionary(Of String, String)()
    Private ReadOnly flags As New HashSet(Of String)()

    Friend Sub New(args As List(Of String), ParamArray flagNames As String())
        Dim known As New HashSet(Of String)(flagNames)
        Positional = New List(Of String)()
        Dim i As Integer = 0
        While i < args.Count
            If Not args(i).StartsWith("--", StringComparison.Ordinal) Then
                Positional.Add(args(i))
            ElseIf known.Contains(args(i)) Then
                flags.Add(args(i))
            ElseIf i + 1 < args.Count Then
                named(args(i)) = args(i + 1)
                i += 1
            Else
                Throw New ArgumentException(args(i) & " takes a value")
            End If
            i += 1
        End While
    End Sub

    Friend ReadOnly Property Positional As List(Of String)

    Friend Function Text(name As String, fallback As String) As String
        Dim value As String = Nothing
        Return If(named.TryGetValue(name, value), value, fallback)
    End Function

    Friend Function Number(name As String, fallback As Integer) As Integer
        Dim value As String = Nothing
        If Not named.TryGetValue(name, value) Then Return fallback
        Dim result As Integer
        If Not Integer.TryParse(value, NumberStyles.Integer, CultureInfo.InvariantCulture, result) Then
            Throw New ArgumentException(name & " takes a number, not " & value)
        End If
        Return result
    End Function

    Friend Function Flag(name As String) As Boolean
        Return flags.Contains(name)
    End Function
End Class
