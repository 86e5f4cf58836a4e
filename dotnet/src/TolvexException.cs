using System;
using System.Runtime.Serialization;
using System.Security;

namespace Tolvex
{
    /// <summary>
    /// A call failed with a negative result code. The subclass tells the
    /// family of the failure; <see cref="Code"/>, <see cref="Name"/> and
    /// <see cref="PanelMessage"/> come from the library's own table, and
    /// <see cref="Exception.Message"/> says in English what failed and while
    /// doing what: "-301 ERR_TIMEOUT_ONREAD network error: no reply in time:
    /// query "*IDN?\n" at 192.168.16.100:10001".
    /// </summary>
    [Serializable]
    public class TolvexException : Exception
    {
        /// <summary>A failure with the result code's own texts, looked up in the library.</summary>
        /// <param name="code">The negative result code.</param>
        /// <param name="detail">What was being done (a command, an address), or null.</param>
        public TolvexException(int code, string detail)
            : this(ResultCodes.Describe(code), detail)
        {
        }

        internal TolvexException(ResultCodes.Description description, string detail)
            : base(ResultCodes.Compose(description, detail))
        {
            Code = description.Code;
            Name = description.Name;
            PanelMessage = description.PanelMessage;
            EnglishText = description.EnglishText;
            Detail = detail ?? string.Empty;
        }

        /// <summary>For deserialisation.</summary>
        /// <param name="info">The serialised data.</param>
        /// <param name="context">The source.</param>
        protected TolvexException(SerializationInfo info, StreamingContext context)
            : base(info, context)
        {
            Code = info.GetInt32("Code");
            Name = info.GetString("Name");
            PanelMessage = info.GetString("PanelMessage");
            EnglishText = info.GetString("EnglishText");
            Detail = info.GetString("Detail");
        }

        /// <summary>The result code, a negative value such as -301.</summary>
        public int Code { get; private set; }

        /// <summary>The code's constant name, such as "ERR_TIMEOUT_ONREAD" ("code N" for a code outside the table).</summary>
        public string Name { get; private set; }

        /// <summary>The test panel's Japanese message for the code, exactly as the panel shows it.</summary>
        public string PanelMessage { get; private set; }

        /// <summary>The code's English text, such as "network error: no reply in time".</summary>
        public string EnglishText { get; private set; }

        /// <summary>What was being done when the call failed (command and board, for example); may be empty.</summary>
        public string Detail { get; private set; }

        /// <summary>The exception of the family that stands for a result code.</summary>
        /// <param name="code">A negative result code.</param>
        /// <param name="detail">What was being done, or null.</param>
        /// <returns>A <see cref="TolvexTimeoutException"/>, <see cref="TolvexConnectionException"/>,
        /// <see cref="BoardRefusedException"/>, <see cref="BadReplyException"/>,
        /// <see cref="TolvexArgumentException"/>, <see cref="DeviceNotFoundException"/> or, for a code
        /// of none of these families, a <see cref="TolvexException"/>.</returns>
        public static TolvexException ForCode(int code, string detail)
        {
            ResultCodes.Description d = ResultCodes.Describe(code);
            switch (ResultCodes.FamilyOf(code))
            {
                case ResultCodes.Family.Timeout: return new TolvexTimeoutException(d, detail);
                case ResultCodes.Family.Connection: return new TolvexConnectionException(d, detail);
                case ResultCodes.Family.Refused: return new BoardRefusedException(d, detail);
                case ResultCodes.Family.BadReply: return new BadReplyException(d, detail);
                case ResultCodes.Family.BadArgument: return new TolvexArgumentException(d, detail);
                case ResultCodes.Family.NotFound: return new DeviceNotFoundException(d, detail);
                default: return new TolvexException(d, detail);
            }
        }

        /// <summary>Stores the code and its texts.</summary>
        /// <param name="info">The serialised data.</param>
        /// <param name="context">The destination.</param>
        [SecurityCritical]
        public override void GetObjectData(SerializationInfo info, StreamingContext context)
        {
            base.GetObjectData(info, context);
            info.AddValue("Code", Code);
            info.AddValue("Name", Name);
            info.AddValue("PanelMessage", PanelMessage);
            info.AddValue("EnglishText", EnglishText);
            info.AddValue("Detail", Detail);
        }
    }

    /// <summary>No connection, or no further reply byte, within the time limit of the board (-101, -301, -504).</summary>
    [Serializable]
    public class TolvexTimeoutException : TolvexException
    {
        internal TolvexTimeoutException(ResultCodes.Description description, string detail) : base(description, detail) { }

        /// <summary>For deserialisation.</summary>
        /// <param name="info">The serialised data.</param>
        /// <param name="context">The source.</param>
        protected TolvexTimeoutException(SerializationInfo info, StreamingContext context) : base(info, context) { }
    }

    /// <summary>The library could not open, connect, send, read or release, or a datagram of discovery failed.</summary>
    [Serializable]
    public class TolvexConnectionException : TolvexException
    {
        internal TolvexConnectionException(ResultCodes.Description description, string detail) : base(description, detail) { }

        /// <summary>For deserialisation.</summary>
        /// <param name="info">The serialised data.</param>
        /// <param name="context">The source.</param>
        protected TolvexConnectionException(SerializationInfo info, StreamingContext context) : base(info, context) { }
    }

    /// <summary>The board answered the command with "N" (-1009).</summary>
    [Serializable]
    public class BoardRefusedException : TolvexException
    {
        internal BoardRefusedException(ResultCodes.Description description, string detail) : base(description, detail) { }

        /// <summary>For deserialisation.</summary>
        /// <param name="info">The serialised data.</param>
        /// <param name="context">The source.</param>
        protected BoardRefusedException(SerializationInfo info, StreamingContext context) : base(info, context) { }
    }

    /// <summary>The board's reply was too long, too short or could not be read as asked (-310, -314, -1001, -1002).</summary>
    [Serializable]
    public class BadReplyException : TolvexException
    {
        internal BadReplyException(ResultCodes.Description description, string detail) : base(description, detail) { }

        /// <summary>For deserialisation.</summary>
        /// <param name="info">The serialised data.</param>
        /// <param name="context">The source.</param>
        protected BadReplyException(SerializationInfo info, StreamingContext context) : base(info, context) { }
    }

    /// <summary>
    /// The library refused an argument (-1003, -1004, -1005, -1007); nothing was
    /// sent. Arguments this package can check itself raise
    /// <see cref="ArgumentException"/> before the library is called.
    /// </summary>
    [Serializable]
    public class TolvexArgumentException : TolvexException
    {
        internal TolvexArgumentException(ResultCodes.Description description, string detail) : base(description, detail) { }

        /// <summary>For deserialisation.</summary>
        /// <param name="info">The serialised data.</param>
        /// <param name="context">The source.</param>
        protected TolvexArgumentException(SerializationInfo info, StreamingContext context) : base(info, context) { }
    }

    /// <summary>No network module with the MAC address answered (-1008).</summary>
    [Serializable]
    public class DeviceNotFoundException : TolvexException
    {
        internal DeviceNotFoundException(ResultCodes.Description description, string detail) : base(description, detail) { }

        /// <summary>For deserialisation.</summary>
        /// <param name="info">The serialised data.</param>
        /// <param name="context">The source.</param>
        protected DeviceNotFoundException(SerializationInfo info, StreamingContext context) : base(info, context) { }
    }

    /// <summary>The Tolvex library file could not be found or loaded; the message names every file tried.</summary>
    [Serializable]
    public class TolvexLibraryNotFoundException : DllNotFoundException
    {
        /// <summary>A failure to load the library.</summary>
        /// <param name="message">What was tried and why each failed.</param>
        public TolvexLibraryNotFoundException(string message) : base(message) { }

        /// <summary>For deserialisation.</summary>
        /// <param name="info">The serialised data.</param>
        /// <param name="context">The source.</param>
        protected TolvexLibraryNotFoundException(SerializationInfo info, StreamingContext context) : base(info, context) { }
    }
}
