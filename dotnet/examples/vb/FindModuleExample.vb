' Finds a board's network module by its MAC address and reads the board's
' firmware version there. The query goes to every local IPv4 network of the
' PC; a network without the module costs twice the time limit.
Imports Tolvex

Friend Module FindModuleExample

    Friend Function Run(options As Options) As Integer
        If options.Positional.Count <> 1 Then Throw New ArgumentException("find: MAC")
        Dim mac As String = options.Positional(0)
        Dim timeoutMs As Integer = options.Number("--timeout", Board.DefaultTimeoutMs)
        Dim address As String
        Try
            address = [Module].FindAddress(mac, options.Number("--attempts", 1), timeoutMs)
        Catch ex As DeviceNotFoundException
            Console.Error.WriteLine("no module with MAC " & mac & " answered")
            Return 1
        Catch ex As TolvexException
            Console.Error.WriteLine("search failed: " & ex.Message)
            Return 1
        End Try
        Console.WriteLine(mac & " is at " & address)
        If options.Flag("--no-version") Then Return 0
        Dim port As Integer = options.Number("--port", Board.DefaultPort)
        Try
            Console.WriteLine("firmware: " & New Board(address, port, vbLf, timeoutMs).ReadFirmwareVersion())
        Catch ex As TolvexException
            Console.Error.WriteLine("no board answers at " & address & ":" & port & ": " & ex.Message)
            Return 1
        End Try
        Return 0
    End Function

End Module
